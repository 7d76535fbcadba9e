/*
 * Adds paths to the file list from two sources. One is the open-files dialog, whose call and
 * appends run inside ErrorTrap steps. The other is a drop, where folders are expanded through
 * AppendFolderTree. Both add one row per path through FileListModel::Append.
 */
#include "filelist/AddFiles.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Services.h"
#include "base/SharedRoutines.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListOperations.h"
#include "filelist/FolderScan.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

namespace quenlyte {

namespace {
const QString kDialogTitle =
    QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
const QString kDialogFilter = QStringLiteral("All WAV Files (*.wav)|*.wav|");
constexpr int kMaxFileNameChars = 30000;
}  // namespace

void AddFilesFromDialog(Services& services, FileListModel& list, QObject* owner) {
    ErrorTrap trap(services.dialogs, Form1Location() + QStringLiteral("PushButton1_Click "));
    QStringList chosen;
    bool tooMany = false;
    trap.Step(100, [&] {
        try {
            chosen =
                services.dialogs.OpenFiles(owner, kDialogTitle, kDialogFilter, kMaxFileNameChars);
        } catch (const PlatformError& error) {
            // Only a selection too long for the dialog's buffer is handled here; any other
            // platform error goes on to the trap.
            if (error.Number() != errors::kDialogBufferTooSmall) throw;
            tooMany = true;
        }
    });
    // Nothing is appended in this case, since chosen was never filled.
    if (tooMany) {
        services.dialogs.MessageBox(QStringLiteral("You've selected too many files to add.\r\r"
                                                   "Please try adding via the \"Add All\" button."),
                                    style::kOkOnly, ApplicationTitle());
        return;
    }
    // Every chosen path is appended exactly as the dialog gave it, whatever its folder.
    const int label = chosen.size() == 1 ? 106 : 110;
    for (const QString& path : std::as_const(chosen)) {
        trap.Step(label, [&] { list.Append(path); });
    }
}

void AddDroppedPaths(IDialogs& dialogs, FileListModel& list, const QStringList& paths,
                     const bool* stop, const EventPump& pump) {
    for (const QString& path : paths) {
        // The flag is checked before each dropped path, so once it turns true the remaining paths
        // are left out.
        if (stop != nullptr && *stop) return;
        // A vanished path is skipped silently, with no message.
        if (!PathExists(path)) continue;  // gone between the drag and the drop
        if (IsFolderPath(path)) {
            // The "*.*" pattern takes every file whatever its type; stop and pump are passed on so
            // a long scan can be ended.
            AppendFolderTree(list, path, QStringLiteral("*.*"), dialogs, stop, nullptr, pump);
        } else {
            list.Append(path);
        }
    }
}

}  // namespace quenlyte
