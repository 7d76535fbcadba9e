#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Random.h"
#include "platform/Shell.h"

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quenlyte::test {

// Stands in for the person answering boxes and dialogs. Every box is recorded; answers
// come from queues (a box with no queued answer gets Ok, or Yes for a Yes/No box; a
// dialog with none queued is cancelled).
class FakeDialogs : public IDialogs {
public:
    struct Box {
        QString text;
        int style;
        QString caption;
    };

    BoxAnswer MessageBox(const QString& text, int style, const QString& caption) override;
    QStringList OpenFiles(QObject* owner, const QString& title, const QString& filter,
                          int maxChars) override;
    QString BrowseForFolder(QObject* owner, const QString& title, const QString& startFolder) override;

    std::vector<Box> boxes;
    std::deque<BoxAnswer> boxAnswers;
    // Called while a box is "open" (for example to act on the window meanwhile).
    std::function<void(const Box&)> onBox;

    // OpenFiles: each entry is the dialog's chosen paths, or an error number to throw.
    struct FileAnswer {
        QStringList result;
        int errorNumber = 0;
    };
    std::deque<FileAnswer> fileAnswers;
    struct FileCall {
        QString title, filter;
        int maxChars;
    };
    std::vector<FileCall> fileCalls;

    std::deque<QString> folderAnswers;
    struct FolderCall {
        QString title, startFolder;
    };
    std::vector<FolderCall> folderCalls;

    QStringList BoxTexts() const;
};

class FakeShell : public IShell {
public:
    bool OpenFolder(const QString& folder) override;
    bool OpenWebPage(const QString& url) override;
    QStringList openedFolders;
    QStringList openedPages;
};

// Gives the queued numbers in turn, then numbers from a generator with a fixed seed, so
// every run of a test draws the same sequence.
class FakeRandom : public IRandom {
public:
    double Uniform() override;
    std::deque<double> values;

private:
    std::minstd_rand mGenerator{20261213};
};

}  // namespace quenlyte::test
