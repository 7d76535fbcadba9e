#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace quenlyte {

// Message box styles in the classic numbering.
namespace style {
constexpr int kOkOnly = 0;
constexpr int kYesNo = 4;
constexpr int kWarning = 48;  // warning icon, OK button
}  // namespace style

enum class BoxAnswer { Ok, Yes, No };

// Everything that waits for a person: message boxes and the file and folder dialogs.
// The program uses QtDialogs; tests answer through a fake.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // A modal message box over the window that is active, with the caption given.
    virtual BoxAnswer MessageBox(const QString& text, int style, const QString& caption) = 0;

    // A modal multi-selection file-open dialog. Returns the full path of every chosen file,
    // exactly as chosen and in the dialog's order (files may come from several folders);
    // empty when cancelled. Throws PlatformError 20476 when the selection's text would
    // exceed maxChars: the classic dialog's text, the folder once and then each name,
    // separated by NULs, where a file from another folder counts with its whole path.
    virtual QStringList OpenFiles(QObject* owner, const QString& title, const QString& filter,
                                  int maxChars) = 0;

    // A modal folder-only picker opening on startFolder. Returns the chosen folder without
    // a trailing separator (a root keeps its own), or "" when cancelled.
    virtual QString BrowseForFolder(QObject* owner, const QString& title,
                                    const QString& startFolder) = 0;
};

}  // namespace quenlyte
