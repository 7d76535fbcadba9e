#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// File-system facts and operations on real files. Paths are native paths.
// Operations that can fail throw PlatformError; the query functions say so below.
namespace quenlyte::fs {

// Attribute bits in the classic numbering, mapped onto this platform:
// directory = a folder; hidden = the name starts with "."; read-only = a file without
// write permission; archive = every regular file; reparse point = a symbolic link;
// system = a dot-folder. So a dot-folder is 22 and a linked folder 1046.
namespace attr {
constexpr int kReadOnly = 1;
constexpr int kHidden = 2;
constexpr int kSystem = 4;
constexpr int kDirectory = 16;
constexpr int kArchive = 32;
constexpr int kReparsePoint = 1024;
}  // namespace attr

// The existence and kind predicates, links followed, never throwing. Which to use:
//   Exists                  anything of that name (file or folder): PathExists
//   IsFolder                a folder: IsFolderPath
//   CanOpenExisting         a non-folder that can be opened for reading now: IsExistingFile
//   IsRegularFile           a regular file (not a pipe, device or socket), opened or not
//   IsOpenableRegularFile   a regular file that can be opened for reading: IsListableFile
// The names after the colon are the shared routines that call each; use those in the
// subsystems.

// True when the path's modification time can be read (file or folder, links followed).
bool Exists(const QString& path);

// True when the path names a folder (links followed).
bool IsFolder(const QString& path);

// The attribute bits of the path itself (a link is not followed for the link bit).
// Throws PlatformError 53 when the path does not exist.
int Attributes(const QString& path);

// True when the path is the root of a file system (/, or C:\ on Windows).
bool IsRootFolder(const QString& path);

enum class EntryKind { Files, Folders };

// Names in a folder, in the order the platform lists them; "." and ".." left out.
// Files: everything that is not a folder (links to folders count as folders).
// Throws PlatformError 76 (no such folder) or 70 (permission denied), others as they come.
QStringList ListFolder(const QString& folder, EntryKind kind);

// Both kinds from one reading of the folder, as ListFolder gives them, with the files split
// by what the reading told of them; throws the same.
struct FolderEntries {
    QStringList files;   // regular files (links followed)
    QStringList others;  // the rest that is not a folder: pipes, devices, sockets, broken links
    QStringList folders;
};
FolderEntries ListFolderEntries(const QString& folder);

// True when the path names an existing non-folder that can be opened for reading
// (opened without blocking, closed at once).
bool CanOpenExisting(const QString& path);

// True when the path names a regular file (links followed): not a folder, named pipe,
// device or socket.
bool IsRegularFile(const QString& path);

// True when the path names a regular file that can be opened for reading (opened without
// blocking, closed at once).
bool IsOpenableRegularFile(const QString& path);

// The file's length in bytes, or -1 when it cannot be opened.
qint64 FileLength(const QString& path);

// Writes bytes into a new file; throws PlatformError 58 when the path exists.
void WriteNewFile(const QString& path, const QByteArray& bytes);

// Copies source to target. The copy is written to a temporary file in the target's
// folder, synced and renamed over the target, so an existing target is either replaced
// whole or left as it was; a replaced file keeps its owner, mode, ACL and extended
// attributes (see PlaceCopy). A symbolic link at the target is replaced, never written
// through, and stays when the copy fails. Throws PlatformError on failure.
void CopyReplacing(const QString& source, const QString& target);

// Gives the file at source the name target, when nothing has that name yet and both lie
// on one file system: the file itself is moved (no data copied), and nothing is ever
// replaced. Returns false and changes nothing when that cannot be done (the name is taken,
// also by a link; another file system; a file system without links; Windows). Never throws.
bool MoveToFreeName(const QString& source, const QString& target);

// Deletes a file. Returns false on failure; never throws.
bool Remove(const QString& path);

// Deletes a file even when it is read-only. Returns false on failure; never throws.
bool ForceRemove(const QString& path);

// The native separator of this platform: "\" on Windows, "/" elsewhere.
QChar Separator();

// True when the name is valid text for the file system: it holds no undecodable byte (shown
// as U+FFFD) and survives the round trip through the file system's encoding (a name that
// does not names a different file).
bool IsValidName(const QString& name);

// A name inside a folder: the folder, one separator, the name.
QString Join(const QString& folder, const QString& name);

}  // namespace quenlyte::fs
