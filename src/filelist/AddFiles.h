#pragma once

#include <QStringList>

class QObject;

namespace quenlyte {

class FileListModel;
class IDialogs;
struct Services;

// "Add WAV File(s)": the multi-selection file dialog. One chosen file is appended exactly
// as the dialog returned it; several are joined to their folder and tidied. A selection too
// long for the dialog's buffer shows the too-many-files message and adds nothing.
void AddFilesFromDialog(Services& services, FileListModel& list, QObject* owner);

// Files and folders dropped on the list, in the order of the drop: a file is appended
// unchanged whatever its type; a folder adds every file of every type in it and below it;
// a path that no longer exists is skipped.
void AddDroppedPaths(IDialogs& dialogs, FileListModel& list, const QStringList& paths);

}  // namespace quenlyte
