#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// Putting a finished copy at its target so that nothing is lost on the way: a new name is
// taken atomically (two programs saving into one folder never replace each other's copies),
// an existing file is replaced whole or not at all, the copy carries the attributes it
// should, and it is on disk when the save says so.
namespace quenlyte::fs {

// Folders whose new entries still wait for their sync: one syncfs per file system at the
// end costs less than a sync of every file and folder entry (see bench/save_sync.sh).
// Safe to use from several threads.
class DeferredSync {
public:
    DeferredSync() = default;
    ~DeferredSync();
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

    // Remembers the file system of the folder, open as dirFd (it is synced once, however
    // many copies).
    void Add(const QString& folder, int dirFd);
    // Syncs every file system remembered and forgets them. Returns "" when all are on disk,
    // else the system's reason with the folder.
    QString SyncAll();

private:
    QMutex mMutex;
    struct Entry {
        QString folder;
        int fd = -1;
    };
    QHash<quint64, Entry> mFolders;  // one open folder per device
};

// Sends what is written of the file at path on its way to the disk, without waiting for it
// (Linux; elsewhere nothing): a sync later then finds less to write. A file shorter than
// fromBytes is left as it is. Errors are ignored, as the sync that follows reports them.
void StartWriteback(const QString& path, qint64 fromBytes = 0);

enum class PlaceMode {
    NewName,  // the name must be free: created atomically, never replacing anything
    Replace,  // whatever has the name is replaced whole (a link: the link, not its file)
};

struct PlaceResult {
    enum class Status {
        Placed,
        NameTaken,   // NewName: a file of that name appeared; nothing was changed
        FolderGone,  // the target's folder does not exist (any more)
        Failed,      // the copy could not be written; the target is as it was
    };
    Status status = Status::Failed;
    QString error;  // Failed, FolderGone: the system's reason with the path
    // Attributes that could not be carried (the copy is saved without them), from:
    // "permissions", "owner and group", "ACL", "extended attributes", "modification time".
    QStringList notCarried;
};

// Writes the bytes of `copy` at `target`. The copy is written beside the target under a
// hidden temporary name and then linked or renamed into place, so a failure leaves the
// target (a link at it included) as it was and leaves no partial file.
// Every copy takes the permission bits of `source` (the recording it was made from)
// without execute, and its modification time. Replacing a regular file, the copy takes that
// file's owner and group (where this process may set them), its mode, ACL and extended
// attributes instead of the source's bits; a read-only file is replaced only where this
// process could write to it. With `deferred`, the copy's data and folder entry are synced
// by deferred->SyncAll() later; without, each is synced here. A replaced regular file is
// always synced before the rename, so a crash never leaves neither file. With takeCopy the
// copy is the caller's to give up: on the target's file system it is moved into place
// instead of copied (it is gone afterwards, also when the placing then fails).
// Never throws.
PlaceResult PlaceCopy(const QString& copy, const QString& source, const QString& target,
                      PlaceMode mode, DeferredSync* deferred = nullptr, bool takeCopy = false);

// The attribute names of PlaceResult::notCarried joined for a row's note: "" when none,
// else "Saved without: owner and group, ACL".
QString NotCarriedNote(const QStringList& notCarried);

}  // namespace quenlyte::fs
