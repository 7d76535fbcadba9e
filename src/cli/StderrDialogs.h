#pragma once

#include "platform/Dialogs.h"

namespace quenlyte::cli {

// The command line has nobody to answer boxes: a message box's text goes to standard error
// (the shared code reports through message boxes, for example a folder it cannot read), and
// a file or folder dialog is cancelled.
class StderrDialogs : public IDialogs {
public:
    BoxAnswer MessageBox(const QString& text, int style, const QString& caption) override;
    QStringList OpenFiles(QObject* owner, const QString& title, const QString& filter,
                          int maxChars) override;
    QString BrowseForFolder(QObject* owner, const QString& title,
                            const QString& startFolder) override;
};

}  // namespace quenlyte::cli
