#include "platform/FilePlacement.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/FileIdentity.h"
#include "platform/PlatformError.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

namespace quenlyte::fs {

namespace {
const QString kPermissions = QStringLiteral("permissions");
const QString kOwner = QStringLiteral("owner and group");
const QString kAcl = QStringLiteral("ACL");
const QString kXattrs = QStringLiteral("extended attributes");
const QString kTime = QStringLiteral("modification time");

PlaceResult Failure(int err, const QString& path) {
    PlaceResult result;
    result.status = PlaceResult::Status::Failed;
    result.error = ErrorFromErrno(err, path).Description();
    return result;
}
}  // namespace

QString NotCarriedNote(const QStringList& notCarried) {
    if (notCarried.isEmpty()) return {};
    return QStringLiteral("Saved without: ") + notCarried.join(QStringLiteral(", "));
}

#ifndef Q_OS_WIN

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return mFd; }
    bool Valid() const { return mFd >= 0; }
    // Holds fd instead of what it held.
    void Reset(int fd) {
        Close();
        mFd = fd;
    }
    // Closes now; returns the close error (0 when none).
    int Close() {
        if (mFd < 0) return 0;
        const int rc = ::close(mFd);
        mFd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int mFd;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;  // a full disk or a file size limit
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies every byte from in to out; 0 or the errno of the failure.
int CopyBytes(int in, int out) {
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!WriteAll(out, buffer.constData(), static_cast<size_t>(n))) return errno;
    }
}

void AddOnce(QStringList& list, const QString& item) {
    if (!list.contains(item)) list.append(item);
}

// The extended attributes of the file at path (not followed) copied onto fd; the ACL is the
// attribute system.posix_acl_access (and _default on folders), so it travels too.
void CopyXattrs(const QByteArray& from, int fd, QStringList& notCarried) {
#ifdef Q_OS_LINUX
    ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size <= 0) return;  // none, or a file system without them: nothing to carry
    QByteArray names(size, '\0');
    size = ::llistxattr(from.constData(), names.data(), static_cast<size_t>(names.size()));
    if (size <= 0) return;
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty()) continue;
        const bool isAcl = name.startsWith("system.posix_acl_");
        ssize_t length = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        QByteArray value(length > 0 ? length : 0, '\0');
        if (length > 0) {
            length = ::lgetxattr(from.constData(), name.constData(), value.data(),
                                 static_cast<size_t>(value.size()));
        }
        if (length < 0 || ::fsetxattr(fd, name.constData(), value.constData(),
                                      static_cast<size_t>(length), 0) != 0) {
            AddOnce(notCarried, isAcl ? kAcl : kXattrs);
        }
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(fd);
    Q_UNUSED(notCarried);
#endif
}

// A hidden name beside the target that nothing else has: created with O_EXCL.
int CreateTemporary(int dirFd, const QString& name, QByteArray& tempName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 draw = QRandomGenerator::system()->generate64();
        tempName = "." + Native(name).left(100) + "." +
                   QByteArray::number(draw & 0xffffffffffULL, 36) + ".part";
        const int fd = ::openat(dirFd, tempName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Moves a file (path, relative to fromDir) to the free name in the folder in one step, never
// replacing what has it; 0, EEXIST when the name is taken, or another errno (EXDEV: another
// file system; EINVAL or ENOSYS: no such rename here).
int RenameToFreeName(int fromDir, const QByteArray& path, int dirFd, const QByteArray& name) {
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, fromDir, path.constData(), dirFd, name.constData(), kNoReplace) ==
        0) {
        return 0;
    }
    return errno;
#else
    Q_UNUSED(fromDir);
    Q_UNUSED(path);
    Q_UNUSED(dirFd);
    Q_UNUSED(name);
    return ENOSYS;
#endif
}

// The copy has its name: its folder entry goes on disk now, or with the deferred sync.
PlaceResult Named(PlaceResult result, const QString& folder, int dirFd, DeferredSync* deferred) {
    if (deferred != nullptr) {
        deferred->Add(folder, dirFd);
    } else if (::fsync(dirFd) != 0 && errno != EINVAL) {
        // The copy is in place; only its folder entry may not be on disk yet.
        result.status = PlaceResult::Status::Failed;
        result.error = ErrorFromErrno(errno, folder).Description();
        return result;
    }
    result.status = PlaceResult::Status::Placed;
    return result;
}

// Gives the finished temporary file the free name, never replacing what has it; 0, EEXIST
// when the name is taken, or another errno.
int LinkToFreeName(int dirFd, const QByteArray& tempName, const QByteArray& name) {
    if (::linkat(dirFd, tempName.constData(), dirFd, name.constData(), 0) == 0) {
        ::unlinkat(dirFd, tempName.constData(), 0);
        return 0;
    }
    int err = errno;
    if (err == EEXIST) return err;
    // File systems without hard links (FAT, exFAT): a rename that refuses to replace,
    // else the name reserved with O_EXCL and the copy renamed over the reservation.
    err = RenameToFreeName(dirFd, tempName, dirFd, name);
    if (err == 0 || err == EEXIST) return err;
    const int reserved =
        ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reserved < 0) return errno;
    ::close(reserved);
    if (::renameat(dirFd, tempName.constData(), dirFd, name.constData()) != 0) {
        err = errno;
        ::unlinkat(dirFd, name.constData(), 0);
        return err;
    }
    return 0;
}

}  // namespace

void StartWriteback(const QString& path, qint64 fromBytes) {
#ifdef Q_OS_LINUX
    // Read-only is enough to start the writing of a file's pages.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fromBytes <= 0 || (::fstat(fd, &st) == 0 && st.st_size >= fromBytes)) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    ::close(fd);
#else
    Q_UNUSED(path);
    Q_UNUSED(fromBytes);
#endif
}

DeferredSync::~DeferredSync() {
    for (const Entry& entry : std::as_const(mFolders)) ::close(entry.fd);
}

void DeferredSync::Add(const QString& folder, int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0) return;
    QMutexLocker lock(&mMutex);
    if (mFolders.contains(static_cast<quint64>(st.st_dev))) return;
    // Held open: the file system is synced through it even when the folder is removed
    // before the end.
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    mFolders.insert(static_cast<quint64>(st.st_dev), {folder, fd});
}

QString DeferredSync::SyncAll() {
    QHash<quint64, Entry> folders;
    {
        QMutexLocker lock(&mMutex);
        folders.swap(mFolders);
    }
    QString failure;
    for (const Entry& entry : std::as_const(folders)) {
#ifdef Q_OS_LINUX
        const bool synced = entry.fd >= 0 && ::syncfs(entry.fd) == 0;
#else
        ::sync();
        const bool synced = entry.fd >= 0;
#endif
        if (!synced && failure.isEmpty())
            failure = ErrorFromErrno(errno, entry.folder).Description();
        if (entry.fd >= 0) ::close(entry.fd);
    }
    return failure;
}

PlaceResult PlaceCopy(const QString& copy, const QString& source, const QString& target,
                      PlaceMode mode, DeferredSync* deferred, bool takeCopy) {
    const QString folder = FolderOf(target);
    const QByteArray name = Native(LastName(target));
    Fd dirFd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.Valid()) {
        const int err = errno;
        PlaceResult result = Failure(err, folder);
        if (err == ENOENT || err == ENOTDIR) result.status = PlaceResult::Status::FolderGone;
        return result;
    }
    Fd in(::open(Native(copy).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) return Failure(errno, copy);

    PlaceResult result;
    struct stat sourceStat {};
    const bool haveSource = ::stat(Native(source).constData(), &sourceStat) == 0;

    // What has the name now: a regular file being replaced keeps who may use it.
    struct stat targetStat {};
    bool replacesFile = false;
    if (mode == PlaceMode::Replace &&
        ::fstatat(dirFd.Get(), name.constData(), &targetStat, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing to replace: the name is taken as a new one, so a file that appears
        // meanwhile is not replaced either.
        mode = PlaceMode::NewName;
    } else if (mode == PlaceMode::Replace) {
        replacesFile = S_ISREG(targetStat.st_mode);
        if (S_ISDIR(targetStat.st_mode)) return Failure(EISDIR, target);
        // As the toolkit's save does, a file this process could not write is not replaced.
        if (replacesFile && ::faccessat(dirFd.Get(), name.constData(), W_OK, AT_EACCESS) != 0) {
            return Failure(errno, target);
        }
    }

    const mode_t newBits = haveSource ? (sourceStat.st_mode & 0666) : 0644;
    if (mode == PlaceMode::NewName && takeCopy) {
        // A copy that is ours to give up, on the target's file system, takes the free name in
        // one step that never replaces what has it; its mode and time are set before, and
        // without a deferred sync its data reaches the disk before its name does. Elsewhere
        // (another file system, no such rename) it goes the long way below.
        QStringList notCarried;
        if (!haveSource || ::fchmod(in.Get(), newBits) != 0) AddOnce(notCarried, kPermissions);
        if (haveSource) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
            if (::futimens(in.Get(), times) != 0) AddOnce(notCarried, kTime);
        } else {
            AddOnce(notCarried, kTime);
        }
        const int err = deferred != nullptr || ::fsync(in.Get()) == 0
                            ? RenameToFreeName(AT_FDCWD, Native(copy), dirFd.Get(), name)
                            : errno;
        if (err == 0) {
            result.notCarried = notCarried;
            return Named(result, folder, dirFd.Get(), deferred);
        }
        if (err == EEXIST) {
            result.status = PlaceResult::Status::NameTaken;
            result.error = ErrorFromErrno(err, target).Description();
            return result;
        }
    }

    QByteArray tempName;
    Fd out(CreateTemporary(dirFd.Get(), QFile::decodeName(name), tempName));
    if (!out.Valid()) return Failure(errno, target);
    auto fail = [&](int err, const QString& path) {
        out.Close();
        ::unlinkat(dirFd.Get(), tempName.constData(), 0);
        return Failure(err, path);
    };

    // A copy that is ours to give up is moved beside the target when both lie on one file
    // system (it takes the temporary name), which copies no data.
    bool moved = false;
    if (takeCopy &&
        ::renameat(AT_FDCWD, Native(copy).constData(), dirFd.Get(), tempName.constData()) == 0) {
        out.Reset(::openat(dirFd.Get(), tempName.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (!out.Valid()) return fail(errno, target);
        moved = true;
    }
    if (!moved) {
        if (const int err = CopyBytes(in.Get(), out.Get()); err != 0) {
            return fail(err, err == ENOSPC || err == EFBIG || err == EDQUOT ? target : copy);
        }
    }

    if (replacesFile) {
        // Owner first: changing it clears the set-id bits the mode then restores.
        if ((targetStat.st_uid != ::geteuid() || targetStat.st_gid != ::getegid()) &&
            ::fchown(out.Get(), targetStat.st_uid, targetStat.st_gid) != 0) {
            AddOnce(result.notCarried, kOwner);
        }
        if (::fchmod(out.Get(), targetStat.st_mode & 07777) != 0) {
            AddOnce(result.notCarried, kPermissions);
        }
        CopyXattrs(Native(target), out.Get(), result.notCarried);
    } else {
        if (!haveSource || ::fchmod(out.Get(), newBits) != 0) {
            AddOnce(result.notCarried, kPermissions);
        }
    }
    if (haveSource) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
        if (::futimens(out.Get(), times) != 0) AddOnce(result.notCarried, kTime);
    } else {
        AddOnce(result.notCarried, kTime);
    }

    // The data reaches the disk before the name does; a replaced original is never
    // given up for a copy that is not on disk yet.
    if ((deferred == nullptr || replacesFile) && ::fsync(out.Get()) != 0) {
        return fail(errno, target);
    }
    if (const int err = out.Close(); err != 0) return fail(err, target);

    if (mode == PlaceMode::NewName) {
        const int err = LinkToFreeName(dirFd.Get(), tempName, name);
        if (err == EEXIST) {
            ::unlinkat(dirFd.Get(), tempName.constData(), 0);
            result.status = PlaceResult::Status::NameTaken;
            result.error = ErrorFromErrno(err, target).Description();
            return result;
        }
        if (err != 0) return fail(err, target);
    } else if (::renameat(dirFd.Get(), tempName.constData(), dirFd.Get(), name.constData()) != 0) {
        return fail(errno, target);
    }

    return Named(result, folder, dirFd.Get(), deferred);
}

#else  // Q_OS_WIN

void StartWriteback(const QString& path, qint64 fromBytes) {
    Q_UNUSED(path);
    Q_UNUSED(fromBytes);
}

DeferredSync::~DeferredSync() = default;

void DeferredSync::Add(const QString& folder, int dirFd) {
    Q_UNUSED(folder);
    Q_UNUSED(dirFd);
}

QString DeferredSync::SyncAll() { return {}; }

PlaceResult PlaceCopy(const QString& copy, const QString& source, const QString& target,
                      PlaceMode mode, DeferredSync* deferred, bool takeCopy) {
    Q_UNUSED(takeCopy);
    Q_UNUSED(source);
    Q_UNUSED(deferred);
    PlaceResult result;
    if (!QFileInfo(FolderOf(target)).isDir()) {
        result.status = PlaceResult::Status::FolderGone;
        result.error = QStringLiteral("Path not found: ") + target;
        return result;
    }
    if (mode == PlaceMode::NewName) {
        // A rename on Windows never replaces an existing file.
        const QString temp = target + QStringLiteral(".part");
        QFile::remove(temp);
        if (!QFile::copy(copy, temp)) return Failure(EACCES, target);
        if (!QFile::rename(temp, target)) {
            QFile::remove(temp);
            result.status = QFileInfo::exists(target) ? PlaceResult::Status::NameTaken
                                                      : PlaceResult::Status::Failed;
            result.error = QStringLiteral("File already exists: ") + target;
            return result;
        }
        result.status = PlaceResult::Status::Placed;
        return result;
    }
    QFile in(copy);
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return Failure(EACCES, target);
    }
    while (!in.atEnd()) {
        const QByteArray buffer = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError || out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            return Failure(ENOSPC, target);
        }
    }
    if (!out.commit()) return Failure(EACCES, target);
    result.status = PlaceResult::Status::Placed;
    return result;
}

#endif

}  // namespace quenlyte::fs
