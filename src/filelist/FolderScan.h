#pragma once

#include <QString>
#include <QStringList>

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
// breadth-first by depth; with recurse false only the direct subfolders. Left out: hidden
// system folders (attributes 22) and linked folders (1046) with everything below them,
// names that are too long or hold unsafe characters. An element of folders whose
// subfolders cannot be listed (errors 70 and 76) is removed from it. Other failures are
// reported through this routine's own error trap and the scan goes on.
void GetSubDirectories2016(QStringList& folders, bool recurse, IDialogs& dialogs);

// True when the name holds a control character (codes below 32 or 127 to 159), a "?", or
// a character the file system's encoding does not give back unchanged (an undecodable
// byte shows as U+FFFD); such a name counts as holding "?".
bool HasUnsafeNameChars(const QString& name);

// The names of the files in folder (hidden ones too, no folders) that match the wildcard
// pattern ("*" and "?", case ignored; "*.*" matches every name) and can be opened, in the
// order the platform lists them. Empty when there is none or the folder cannot be listed.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);

// True when the path names an existing file (not a folder) that can be opened.
bool IsExistingFile(const QString& path);

// "Add All WAV File(s) In Folder": asks for a folder and appends every WAV file in it and
// below it, breadth-first, with the hourglass showing while it scans.
void AddAllWavFilesInFolder(Services& services, FileListModel& list, PointerState& pointer,
                            QObject* owner);

// Appends the files of folder and of all its usable subfolders that match pattern,
// breadth-first: names beginning with "~", files that cannot be opened and hidden files
// with only the archive bit besides (attributes 34) are left out. Shows no message of its
// own (the subfolder collector may report) and never throws a platform error.
void AppendFolderTree(FileListModel& list, const QString& folder, const QString& pattern,
                      IDialogs& dialogs);

}  // namespace quenlyte
