#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// Files known by what they are, not by how their paths are spelled: bind mounts, links to
// folders, ".." and names differing only in case on a case-insensitive file system all lead
// to the same identity. Never throws.
namespace quenlyte::fs {

// Device and inode: equal for two names of one file.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FileId& other) const {
        return valid && other.valid && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileId& other) const { return !(*this == other); }
};

// What a path named at one moment: which file, how long, when it was last written.
struct FileState {
    FileId id;
    qint64 size = -1;
    qint64 modifiedNs = 0;  // modification time, nanoseconds since the epoch
    bool exists = false;
    bool isLink = false;     // the entry itself is a symbolic link (only without following)
    bool isRegular = false;  // a regular file (after following, when followed)
};

// Links followed: the file a source path reads.
FileState StateOf(const QString& path);
// The entry itself (lstat): a symbolic link at a target's name is a name of its own and
// never counts as the file it points to.
FileState EntryStateOf(const QString& path);
// True when both name the same existing file, unchanged in size and modification time.
bool Unchanged(const FileState& before, const FileState& now);

inline size_t qHash(const FileId& id, size_t seed = 0) {
    return ::qHash(id.inode, seed) ^ ::qHash(id.device, seed + 1);
}

// How names in a folder compare. Where the rule cannot be known (a FUSE file system, a
// network share of unknown kind) names are taken as case-insensitive: the cautious side.
enum class NameCase { Sensitive, Insensitive };
NameCase FolderNameCase(const QString& folder);

// The form of a name that two names share exactly when the rule makes them one name.
QString NameKey(const QString& name, NameCase rule);

// One directory entry, named by its folder's identity and its own name's key; two paths
// give equal keys when they name the same entry, existing or not. The folder is followed
// through links, ".." and bind mounts; the last name is not.
struct EntryKey {
    FileId folder;
    QString name;
    bool operator==(const EntryKey& other) const {
        return folder == other.folder && name == other.name;
    }
    bool operator!=(const EntryKey& other) const { return !(*this == other); }
};
inline size_t qHash(const EntryKey& key, size_t seed = 0) {
    return qHash(key.folder, seed) ^ ::qHash(key.name, seed);
}
// The folder's rule comes from FolderNameCase unless given.
EntryKey EntryKeyOf(const QString& path);
EntryKey EntryKeyOf(const QString& path, NameCase rule);

// The folder part of a path ("." for a bare name) and the last name.
QString FolderOf(const QString& path);
QString LastName(const QString& path);

}  // namespace quenlyte::fs
