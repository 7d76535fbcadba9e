#include "reduce/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <map>

#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#endif

namespace quenlyte {

#ifndef Q_OS_WIN

namespace {

// The private folder's path below base: "quenlyte-<uid>".
QString PrivateFolderPath(const QString& base) {
    return fs::Join(base, QStringLiteral("quenlyte-") + QString::number(::geteuid()));
}

// An open folder; closing it releases any lock taken on it.
class FolderHandle {
public:
    explicit FolderHandle(int fd = -1) : mFd(fd) {}
    ~FolderHandle() {
        if (mFd >= 0) ::close(mFd);
    }
    FolderHandle(FolderHandle&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(mFd, other.mFd);
        return *this;
    }
    int Fd() const { return mFd; }

private:
    int mFd;
};

FolderHandle OpenFolder(const QByteArray& native) {
    return FolderHandle(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folders of this running program, by the private folder they lie in. Each stays locked
// while the program runs; at its end each is removed, then its lock released.
class OwnFolders {
public:
    struct Own {
        QString path;
        FolderHandle handle;
    };
    ~OwnFolders() {
        for (auto& [privateFolder, own] : mFolders) QDir(own.path).removeRecursively();
    }
    std::map<QString, Own>& Folders() { return mFolders; }

private:
    std::map<QString, Own> mFolders;
};

OwnFolders& Owned() {
    static OwnFolders owned;
    return owned;
}

// A program's own folder is named "<pid>-XXXXXX"; nothing else in the private folder is
// taken for one.
bool IsOwnFolderName(const char* name) {
    const char* p = name;
    while (*p >= '0' && *p <= '9') ++p;
    return p != name && *p == '-';
}

// Removes the unlocked own folders of the private folder; the caller holds its lock.
void RemoveUnlocked(const QString& privateFolder) {
    const QByteArray native = QFile::encodeName(privateFolder);
    DIR* dir = ::opendir(native.constData());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        if (!IsOwnFolderName(entry->d_name)) continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        FolderHandle handle(fd);
        // A living program holds the lock of its folder; a free lock means it has ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QDir(privateFolder + fs::Separator() + QFile::decodeName(entry->d_name))
                .removeRecursively();
        }
    }
    ::closedir(dir);
}

// Holds the private folder's lock while leftovers are removed and a new folder is made and
// locked, so a starting program never removes a folder that another has just made.
class PrivateFolderLock {
public:
    explicit PrivateFolderLock(const QString& folder)
        : mHandle(OpenFolder(QFile::encodeName(folder))) {
        if (mHandle.Fd() >= 0) ::flock(mHandle.Fd(), LOCK_EX);
    }

private:
    FolderHandle mHandle;
};

bool IsFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

QString PreparePrivateFolder(const QString& base) {
    if (base.isEmpty()) {
        throw PlatformError(errors::kPathNotFound,
                            QStringLiteral("Path not found: no temporary folder"));
    }
    const QString folder = PrivateFolderPath(base);
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw ErrorFromErrno(errno, folder);

    auto refuse = [&](const QString& why) {
        return PlatformError(
            errors::kPermissionDenied,
            QStringLiteral("Refusing the working folder ") + folder + QStringLiteral(": ") + why);
    };
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) throw ErrorFromErrno(errno, folder);
    if (S_ISLNK(st.st_mode)) throw refuse(QStringLiteral("it is a symbolic link"));
    if (!S_ISDIR(st.st_mode)) throw refuse(QStringLiteral("it is not a folder"));
    if (st.st_uid != ::geteuid()) throw refuse(QStringLiteral("it belongs to another user"));
    if ((st.st_mode & 077) != 0) throw refuse(QStringLiteral("group or others have access to it"));
    return folder;
}

QString PrepareWorkFolder(const QString& base) {
    const QString privateFolder = PreparePrivateFolder(base);
    auto& folders = Owned().Folders();
    const auto found = folders.find(privateFolder);
    if (found != folders.end() && IsFolder(found->second.path)) return found->second.path;

    const PrivateFolderLock lock(privateFolder);
    RemoveUnlocked(privateFolder);
    QByteArray name = QFile::encodeName(privateFolder) + '/' + QByteArray::number(::getpid()) +
                      QByteArrayLiteral("-XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) throw ErrorFromErrno(errno, privateFolder);
    const QString path = QFile::decodeName(name);
    FolderHandle handle = OpenFolder(name);
    if (handle.Fd() < 0) {
        const int err = errno;
        ::rmdir(name.constData());
        throw ErrorFromErrno(err, path);
    }
    // Where the file system cannot lock, the folder stays unlocked; others then see the
    // lock fail (not merely taken) and leave the folder alone.
    ::flock(handle.Fd(), LOCK_EX | LOCK_NB);
    folders[privateFolder] = OwnFolders::Own{path, std::move(handle)};
    return path;
}

void RemoveLeftoverWorkFolders(const QString& base) {
    if (base.isEmpty()) return;
    QString privateFolder = PrivateFolderPath(base);
    if (!IsFolder(privateFolder)) return;
    try {
        privateFolder = PreparePrivateFolder(base);  // only a folder that passes its checks
    } catch (const PlatformError&) {
        return;
    }
    const PrivateFolderLock lock(privateFolder);
    RemoveUnlocked(privateFolder);
}

#else

QString PreparePrivateFolder(const QString& base) {
    if (base.isEmpty() || !QDir(base).exists()) {
        throw PlatformError(errors::kPathNotFound, QStringLiteral("Path not found: ") + base);
    }
    return base;
}

QString PrepareWorkFolder(const QString& base) { return PreparePrivateFolder(base); }

void RemoveLeftoverWorkFolders(const QString&) {}

#endif

}  // namespace quenlyte
