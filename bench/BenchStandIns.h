#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <utility>

#include "platform/Dialogs.h"
#include "platform/Shell.h"

namespace quenlyte::bench {

// Stands in for the person in a benchmark: the folder picker answers with the benchmark's
// folder, the file dialog picks nothing, and every box is printed and answered Ok.
class PickingDialogs : public IDialogs {
public:
    explicit PickingDialogs(QString folder) : mFolder(std::move(folder)) {}
    BoxAnswer MessageBox(const QString& text, int, const QString& caption) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return BoxAnswer::Ok;
    }
    QStringList OpenFiles(QObject*, const QString&, const QString&, int) override { return {}; }
    QString BrowseForFolder(QObject*, const QString&, const QString&) override { return mFolder; }

private:
    QString mFolder;
};

// A desktop shell that opens nothing.
class NoShell : public IShell {
public:
    bool OpenFolder(const QString&) override { return false; }
    bool OpenWebPage(const QString&) override { return false; }
};

}  // namespace quenlyte::bench
