/*
 * Declares the dialog implementation behind IDialogs; QtDialogs.cpp builds each on QMessageBox or
 * QFileDialog.
 */
#pragma once

#include "platform/Dialogs.h"

namespace quenlyte {

// The real dialogs: QMessageBox, QFileDialog.
class QtDialogs : public IDialogs {
public:
    BoxAnswer MessageBox(const QString& text, int style, const QString& caption) override;
    // OpenFiles throws PlatformError when the chosen names, measured as the classic dialog's text,
    // exceed maxChars.
    QStringList OpenFiles(QObject* owner, const QString& title, const QString& filter,
                          int maxChars) override;
    QString BrowseForFolder(QObject* owner, const QString& title,
                            const QString& startFolder) override;
};

}  // namespace quenlyte
