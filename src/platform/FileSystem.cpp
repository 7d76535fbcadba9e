/*
 * Answers existence, kind, attribute and listing questions about real paths and does small file
 * operations: the POSIX branch works with stat, lstat, open and readdir, and the Windows branch
 * with QFileInfo and QDir. The predicates and FileLength report failure as false or -1. Attributes
 * and the folder listings throw PlatformError, on POSIX mostly built by ErrorFromErrno from the
 * errno the failing call left. ReadFolder is the single directory pass behind both listing
 * functions. CopyReplacing leaves the atomic write to PlaceCopy and only turns its result into an
 * exception.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/FilePlacement.h"
#include "platform/PlatformError.h"

#ifdef Q_OS_WIN
#include <QDirIterator>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quenlyte {

// The description is the system's message, then ": " and the path; for example ENOENT gives 53 and
// EROFS gives 70. Any errno not listed here becomes 75.
PlatformError ErrorFromErrno(int err, const QString& path) {
    const QString text = QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(": ") + path;
    switch (err) {
        case ENOENT:
            return PlatformError(errors::kFileNotFound, text);
        case ENOTDIR:
            return PlatformError(errors::kPathNotFound, text);
        case EACCES:
        case EPERM:
        case EROFS:
            return PlatformError(errors::kPermissionDenied, text);
        // A quota that is used up is counted as a full disk, where the platform defines EDQUOT.
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return PlatformError(errors::kDiskFull, text);
        case EEXIST:
            return PlatformError(errors::kFileAlreadyExists, text);
        default:
            return PlatformError(errors::kPathFileAccess, text);
    }
}

namespace fs {

QChar Separator() { return QDir::separator(); }

bool IsValidName(const QString& name) {
    // The round trip through the local file-name encoding catches characters that the encoding
    // cannot hold. A name that already contains U+FFFD is refused even when it would survive the
    // round trip.
    return !name.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(name)) == name;
}

QString Join(const QString& folder, const QString& name) {
    // A folder that already ends in a separator gets none added, so Join("/", "a") gives "/a", not
    // "//a".
    if (folder.endsWith(Separator())) return folder + name;
    return folder + Separator() + name;
}

bool IsRootFolder(const QString& path) {
    // An empty path is refused first, because QDir would take it as the current folder.
    if (path.isEmpty()) return false;
    return QDir(path).isRoot();
}

#ifndef Q_OS_WIN

namespace {
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool IsDotName(const char* name) {
    // True only for exactly "." and "..", so names such as ".x" or "..." are kept.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
}  // namespace

bool Exists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    // stat follows links, so a broken link counts as not existing.
    return ::stat(Native(path).constData(), &st) == 0;
}

int Attributes(const QString& path) {
    struct stat lst {};
    const QByteArray native = Native(path);
    // lstat is used so that a link is seen as a link. An empty path is reported as ENOENT without
    // calling lstat.
    if (path.isEmpty() || ::lstat(native.constData(), &lst) != 0) {
        throw ErrorFromErrno(path.isEmpty() ? ENOENT : errno, path);
    }
    // lstat follows a link named with a trailing separator ("link/"); the link bit comes
    // from the name without it.
    QByteArray bare = native;
    while (bare.size() > 1 && bare.endsWith('/')) bare.chop(1);
    // For example "link/" is examined again as "link". If that second lstat fails, the first
    // result stands.
    if (bare.size() != native.size()) {
        struct stat own {};
        if (::lstat(bare.constData(), &own) == 0) lst = own;
    }
    QString name = QFileInfo(path).fileName();
    // For "/a/b/", fileName() is empty, and dirName() gives "b".
    if (name.isEmpty()) name = QDir(path).dirName();  // a path ending in a separator
    const bool dotName = name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
                         name != QLatin1String("..");
    struct stat st = lst;
    const bool isLink = S_ISLNK(lst.st_mode);
    // The link's target is stat'ed to find its kind. If that fails, the link is broken and gets
    // only the reparse bit, plus hidden for a dot name, with no directory or archive bit.
    if (isLink && ::stat(native.constData(), &st) != 0) {
        return attr::kReparsePoint | (dotName ? attr::kHidden : 0);  // a broken link
    }
    if (S_ISDIR(st.st_mode)) {
        // A link to a folder gets all four bits whatever its name: 16+4+2+1024 = 1046.
        if (isLink) return attr::kDirectory | attr::kSystem | attr::kHidden | attr::kReparsePoint;
        // A dot-folder is 16+2+4 = 22; any other folder is 16.
        return attr::kDirectory | (dotName ? attr::kHidden | attr::kSystem : 0);
    }
    int bits = attr::kArchive;
    if (dotName) bits |= attr::kHidden;
    if (isLink) bits |= attr::kReparsePoint;
    // Only the owner's write bit is checked, not whether this process can write.
    if ((st.st_mode & S_IWUSR) == 0) bits |= attr::kReadOnly;  // the owner may not write
    return bits;
}

namespace {
// A name as read from the folder. Most names are plain ASCII, which needs no decoding.
QString DecodeName(const char* name) {
    // Bytes below 0x80 read the same in Latin-1 and in the local encoding, so a pure-ASCII name
    // skips the locale decoder.
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) return QFile::decodeName(name);
    }
    return QString::fromLatin1(name, static_cast<qsizetype>(length));
}

// One reading of a folder: the names of the kinds asked for (a null list is not wanted);
// files and others may be the same list.
void ReadFolder(const QString& folder, QStringList* files, QStringList* others,
                QStringList* folders) {
    const QByteArray native = Native(folder);
    // An empty folder name is not opened and is treated as ENOENT.
    DIR* dir = folder.isEmpty() ? nullptr : ::opendir(native.constData());
    if (dir == nullptr) {
        const int err = folder.isEmpty() ? ENOENT : errno;
        // Both a missing folder and a path part that is not a folder give 76 with this message,
        // where ErrorFromErrno would give 53 for ENOENT.
        if (err == ENOENT || err == ENOTDIR) {
            throw PlatformError(errors::kPathNotFound, QStringLiteral("Path not found: ") + folder);
        }
        throw ErrorFromErrno(err, folder);
    }
    const int dirFd = ::dirfd(dir);
    // readdir returns null both at the end and on an error. Clearing errno before each call means
    // a nonzero errno after the loop marks a failed read, not the end.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        if (IsDotName(entry->d_name)) continue;
        bool isDir = entry->d_type == DT_DIR;
        bool isRegular = entry->d_type == DT_REG;
        // When d_type is unknown, or the entry is a link, fstatat relative to the open folder
        // (flags 0, so links are followed) finds the kind. A link to a folder then lands among the
        // folders, and a broken link among the others.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            const bool known = ::fstatat(dirFd, entry->d_name, &st, 0) == 0;
            isDir = known && S_ISDIR(st.st_mode);
            isRegular = known && S_ISREG(st.st_mode);
        }
        // A null list means that kind was not asked for, and the name is dropped.
        QStringList* names = isDir ? folders : isRegular ? files : others;
        if (names != nullptr) names->append(DecodeName(entry->d_name));
        errno = 0;
    }
    // errno is saved before closedir, which may change it.
    const int err = errno;
    ::closedir(dir);
    if (err != 0) throw ErrorFromErrno(err, folder);
}
}  // namespace

QStringList ListFolder(const QString& folder, EntryKind kind) {
    QStringList names;
    // For Files, one list serves both regular files and others, so every non-folder is listed. For
    // Folders, both of those pointers are null.
    QStringList* files = kind == EntryKind::Files ? &names : nullptr;
    ReadFolder(folder, files, files, kind == EntryKind::Folders ? &names : nullptr);
    return names;
}

FolderEntries ListFolderEntries(const QString& folder) {
    FolderEntries entries;
    ReadFolder(folder, &entries.files, &entries.others, &entries.folders);
    return entries;
}

bool CanOpenExisting(const QString& path) {
    if (path.isEmpty()) return false;
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // A folder can be opened read-only, so it is excluded only after fstat.
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOpenableRegularFile(const QString& path) {
    if (path.isEmpty()) return false;
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

qint64 FileLength(const QString& path) {
    if (path.isEmpty()) return -1;
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    qint64 length = -1;
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A non-regular file that opens, such as a pipe or device, reports 0 rather than st_size.
        length = S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : 0;
    }
    ::close(fd);
    return length;
}

bool ForceRemove(const QString& path) {
    if (path.isEmpty()) return false;
    // Most calls find the file gone already (a copy moved into place): one call tells.
    const QByteArray native = Native(path);
    // unlink is tried first. ENOENT or ENOTDIR returns false at once, without changing any mode.
    if (::unlink(native.constData()) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    // A read-only file: give it back its owner's write bit, then delete it.
    struct stat st {};
    // A link is never chmod'ed, because chmod would change the file it points to. The chmod result
    // is ignored, and the retry through Remove decides the outcome.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    ::chmod(native.constData(), st.st_mode | S_IWUSR);
    return Remove(path);
}

#else  // Q_OS_WIN

bool Exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

int Attributes(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo says a broken link does not exist, yet it still gets attributes.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink())) {
        throw PlatformError(errors::kFileNotFound, QStringLiteral("File not found: ") + path);
    }
    int bits = 0;
    if (info.isDir())
        bits |= attr::kDirectory;
    else
        bits |= attr::kArchive;
    if (info.isHidden()) bits |= attr::kHidden;
    if (info.isSymLink() || info.isJunction()) bits |= attr::kReparsePoint;
    // Only files can be read-only; a folder never gets that bit.
    if (info.isFile() && !info.isWritable()) bits |= attr::kReadOnly;
    return bits;
}

QStringList ListFolder(const QString& folder, EntryKind kind) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) {
        throw PlatformError(errors::kPathNotFound, QStringLiteral("Path not found: ") + folder);
    }
    if (!info.isReadable()) {
        throw PlatformError(errors::kPermissionDenied,
                            QStringLiteral("Permission denied: ") + folder);
    }
    const QDir::Filters filters = (kind == EntryKind::Folders ? QDir::Dirs : QDir::Files) |
                                  QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    return QDir(folder).entryList(filters, QDir::Unsorted);
}

FolderEntries ListFolderEntries(const QString& folder) {
    // QDir's files are the regular ones.
    return {ListFolder(folder, EntryKind::Files), {}, ListFolder(folder, EntryKind::Folders)};
}

bool CanOpenExisting(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isDir()) return false;
    QFile file(path);
    // The QFile closes when it goes out of scope, so the test leaves nothing open.
    return file.open(QIODevice::ReadOnly);
}

bool IsRegularFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool IsOpenableRegularFile(const QString& path) {
    return IsRegularFile(path) && CanOpenExisting(path);
}

qint64 FileLength(const QString& path) {
    if (path.isEmpty() || QFileInfo(path).isDir()) return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // A folder was already refused, so a successful open yields QFile's size, and the file closes
    // when the function returns.
    return file.size();
}

bool ForceRemove(const QString& path) {
    if (Remove(path)) return true;
    // Both write bits are added, and the delete is retried once.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser);
    return Remove(path);
}

#endif

bool MoveToFreeName(const QString& source, const QString& target) {
#ifdef Q_OS_WIN
    Q_UNUSED(source);
    Q_UNUSED(target);
    // This always reports failure and never touches either name.
    return false;
#else
    // A second name that fails when the name exists, then the first name removed.
    const QByteArray from = QFile::encodeName(source);
    // link fails when the target name exists, even as a broken link, so nothing is replaced. It
    // also fails across file systems.
    if (::link(from.constData(), QFile::encodeName(target).constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
#endif
}

bool Remove(const QString& path) {
    if (path.isEmpty()) return false;
    return QFile::remove(path);
}

void WriteNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // NewOnly makes the open fail when the path exists, so an existing file is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Existence is checked only after the failure, to tell 58 apart from other failures, which
        // give 75 with Qt's reason.
        if (QFileInfo::exists(path)) {
            throw PlatformError(errors::kFileAlreadyExists,
                                QStringLiteral("File already exists: ") + path);
        }
        throw PlatformError(errors::kPathFileAccess,
                            file.errorString() + QStringLiteral(": ") + path);
    }
    // A full disk first shows as a short write without an error; writing the rest then
    // fails with the system's reason ("No space left on device").
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 chunk = file.write(bytes.constData() + written, bytes.size() - written);
        // A write that returns 0 or -1 ends the loop; the shortfall is reported below.
        if (chunk <= 0) break;
        written += chunk;
    }
    // Whatever caused the short write or failed flush, the partial file is closed and removed, and
    // 61 is thrown with Qt's reason.
    if (written != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        QFile::remove(path);
        throw PlatformError(errors::kDiskFull, why + QStringLiteral(": ") + path);
    }
}

void CopyReplacing(const QString& source, const QString& target) {
    // Written beside the target and renamed over it: a link at the target is replaced by
    // the rename itself, so a failed copy leaves the link (and the file it points to) alone.
    const PlaceResult placed = PlaceCopy(source, source, target, PlaceMode::Replace);
    if (placed.status == PlaceResult::Status::Placed) return;
    // A failure while the source is gone is reported as 53; every other failure is 75, carrying
    // PlaceCopy's reason.
    if (!QFileInfo::exists(source)) {
        throw PlatformError(errors::kFileNotFound, QStringLiteral("File not found: ") + source);
    }
    throw PlatformError(errors::kPathFileAccess, QStringLiteral("Cannot write ") + target +
                                                     QStringLiteral(" (") + placed.error +
                                                     QStringLiteral(")"));
}

}  // namespace fs
}  // namespace quenlyte
