#pragma once

#include <QStringList>

#include "filelist/FolderScan.h"

class QObject;

namespace quenlyte {

class FileListModel;
class IDialogs;
struct Services;

// "Add WAV File(s)": the multi-selection file dialog. Every chosen file is appended exactly
// as the dialog returned it, in its order, also files from several folders. A selection too
// long for the dialog's buffer shows the too-many-files message and adds nothing.
void AddFilesFromDialog(Services& services, FileListModel& list, QObject* owner);

// Files and folders dropped on the list, in the order of the drop: a file is appended
// unchanged whatever its type; a folder adds every file of every type in it and below it;
// a path that no longer exists is skipped. A folder's scan runs the window's pump between
// its steps; when stop is given and turns true meanwhile (the program is ending), the
// adding ends at once.
void AddDroppedPaths(IDialogs& dialogs, FileListModel& list, const QStringList& paths,
                     const bool* stop = nullptr, const EventPump& pump = {});

}  // namespace quenlyte
