#pragma once

#include <QString>
#include <functional>

#include <QStringList>
#include <vector>
#include "platform/Events.h"

class QObject;

namespace quenlyte {

class FileListModel;
class IDialogs;
class PointerState;
struct Services;

// The folder picked last in this run; loaded from LastFolder before the picker opens.
extern QString gLastFolder;

// The platform's limits on folder paths and on folder names: a folder whose path is this
// long or longer, or a subfolder whose name is, is not descended into. 260 on Windows;
// PATH_MAX and NAME_MAX (plus its terminator) elsewhere.
extern const int kFolderPathLimit;
extern const int kFolderNameLimit;

// Appends to folders every usable subfolder of its elements (each ending with a separator),
// breadth-first by depth, the subfolders of one folder in file-manager order
// (SortLikeFileManager); with recurse false only the direct subfolders. Left out: hidden
// system folders (attributes 22) and linked folders (1046) with everything below them,
// names that are too long or that the system cannot decode. An element of folders whose
// subfolders cannot be listed (errors 70 and 76) is removed from it. Other failures are
// reported through this routine's own error trap and the scan goes on.
void GetSubDirectories2016(QStringList& folders, bool recurse, IDialogs& dialogs);

// True when the system cannot decode the name: it holds an undecodable byte (shown as
// U+FFFD) or a character the file system's encoding does not give back unchanged. Any
// other character, "?" and "*" included, is an ordinary part of a name.
bool HasUnsafeNameChars(const QString& name);

// Sorts names as a file manager lists them: without regard to case, with runs of digits
// by their value (take2 before take10), in the user's language; names that compare equal
// so keep a fixed order.
void SortLikeFileManager(QStringList& names);

// The names of the regular files in folder (hidden ones too; no folders, pipes, devices or
// sockets) that match the wildcard pattern ("*" and "?", case ignored; "*.*" matches every
// name) and can be opened, in file-manager order. Empty when there is none or the folder
// cannot be listed.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);

// True when the path names an existing file (not a folder) that can be opened.
bool IsExistingFile(const QString& path);

// True when the path names a regular file (links followed) that can be opened: what the
// scans take. Named pipes, devices and sockets are left out, so that no scan or run ever
// waits on one.
bool IsListableFile(const QString& path);

// "Add All WAV File(s) In Folder": asks for a folder and appends every WAV file in it and
// below it, breadth-first, with the hourglass showing while it scans. When stop is given
// and turns true while the pump runs events (the program is ending), the scan ends at
// once and leaves the pointer as it is.
void AddAllWavFilesInFolder(Services& services, FileListModel& list, PointerState& pointer,
                            QObject* owner, const bool* stop = nullptr, const EventPump& pump = {});

// What a folder scan left out that a caller may want to report (the command line does; the
// window's scans stay silent): folders that could not be listed, files that could not be
// opened, and entries whose names the system cannot decode.
struct FolderScanReport {
    struct Entry {
        QString folder;  // the folder that holds it, ending with a separator
        QString name;    // its name as decoded (an undecodable byte shows as U+FFFD)
        QString reason;  // for a person
    };
    std::vector<Entry> unreadable;
    std::vector<Entry> undecodable;
};

// Appends the files of folder and of all its usable subfolders that match pattern,
// breadth-first: names beginning with "~", what is not a regular file, files that cannot be
// opened and hidden files with only the archive bit besides (attributes 34) are left out.
// Shows no message of its own (the subfolder collector may report) and never throws a
// platform error. Ends at once when stop is given and turns true. With report, what was
// left out because it could not be read or decoded is recorded there.
void AppendFolderTree(FileListModel& list, const QString& folder, const QString& pattern,
                      IDialogs& dialogs, const bool* stop = nullptr,
                      FolderScanReport* report = nullptr, const EventPump& pump = {});

}  // namespace quenlyte
