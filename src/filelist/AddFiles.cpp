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
const QString kDialogTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
const QString kDialogFilter = QStringLiteral("All WAV Files (*.wav)|*.wav|");
constexpr int kMaxFileNameChars = 30000;
}  // namespace

void AddFilesFromDialog(Services& services, FileListModel& list, QObject* owner) {
    ErrorTrap trap(services.dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.PushButton1_Click "));
    QString chosen;
    bool tooMany = false;
    trap.Step(100, [&] {
        try {
            chosen = services.dialogs.OpenFiles(owner, kDialogTitle, kDialogFilter, kMaxFileNameChars);
        } catch (const PlatformError& error) {
            if (error.Number() != errors::kDialogBufferTooSmall) throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        services.dialogs.MessageBox(QStringLiteral("You've selected too many files to add.\r\r"
                                                   "Please try adding via the \"Add All\" button."),
                                    style::kOkOnly, ApplicationTitle());
        return;
    }
    if (chosen.isEmpty()) return;
    const QStringList parts = chosen.split(QChar(0));
    if (parts.size() == 1) {
        trap.Step(106, [&] { list.Append(parts.first()); });
        return;
    }
    for (int i = 1; i < parts.size(); ++i) {
        trap.Step(110, [&] {
            list.Append(CollapseDoubleBackslashes(parts.first() + fs::Separator() + parts[i]));
        });
    }
}

void AddDroppedPaths(IDialogs& dialogs, FileListModel& list, const QStringList& paths) {
    for (const QString& path : paths) {
        if (!PathExists(path)) continue;  // gone between the drag and the drop
        if (IsFolderPath(path)) {
            AppendFolderTree(list, path, QStringLiteral("*.*"), dialogs);
        } else {
            list.Append(path);
        }
    }
}

}  // namespace quenlyte
