#include "platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <algorithm>

#ifdef Q_OS_WIN
#include <QDateTime>
#include <QtEndian>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#endif
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

namespace quenlyte::fs {

namespace {
// The path without trailing separators (a root keeps its own), and where its last
// separator stands (-1 for none).
QString Bare(const QString& path, qsizetype& last) {
    QString bare = path;
    while (bare.size() > 1 &&
           (bare.endsWith(QLatin1Char('/')) || bare.endsWith(QDir::separator()))) {
        bare.chop(1);
    }
    last = bare.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    last = std::max(last, bare.lastIndexOf(QLatin1Char('\\')));
#endif
    return bare;
}
}  // namespace

QString FolderOf(const QString& path) {
    qsizetype last = -1;
    const QString bare = Bare(path, last);
    if (last < 0) return QStringLiteral(".");
    if (last == 0) return bare.left(1);
    return bare.left(last);
}

QString LastName(const QString& path) {
    qsizetype last = -1;
    return Bare(path, last).mid(last + 1);
}

bool Unchanged(const FileState& before, const FileState& now) {
    return before.exists && now.exists && before.id == now.id && before.size == now.size &&
           before.modifiedNs == now.modifiedNs;
}

QString NameKey(const QString& name, NameCase rule) {
    if (rule == NameCase::Sensitive) return name;
    // Case-insensitive file systems also take the composed and decomposed forms as one.
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

#ifndef Q_OS_WIN

namespace {

// A number for a path, as stable as the path.
quint64 PathNumber(const QString& path) {
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1);
    quint64 number = 0;
    for (int i = 0; i < 8; ++i) number = (number << 8) | static_cast<unsigned char>(hash[i]);
    return number;
}

// A FUSE file system (exFAT on a card, as most are mounted) numbers its files by the name
// they were looked up under and may renumber them later, so an inode number says nothing
// there. Such a file is known by its resolved path instead, case folded, since the case
// rules of a FUSE file system are not known either.
// A file system on a block device (a disk, a partition) is never FUSE, and is asked once: a
// long list would ask it of every file several times. Others (FUSE, tmpfs, ...) have device
// numbers that a later mount may take again, so they are asked each time.
bool OnFuse(const QByteArray& native, dev_t device) {
#ifdef Q_OS_LINUX
    static QMutex mutex;
    static QSet<quint64> blockDevices;
    const bool onBlockDevice = major(device) != 0;
    if (onBlockDevice) {
        const QMutexLocker lock(&mutex);
        if (blockDevices.contains(static_cast<quint64>(device))) return false;
    }
    struct statfs info {};
    if (::statfs(native.constData(), &info) != 0) return false;
    const bool fuse = static_cast<unsigned long>(info.f_type) == FUSE_SUPER_MAGIC;
    if (onBlockDevice && !fuse) {
        const QMutexLocker lock(&mutex);
        blockDevices.insert(static_cast<quint64>(device));
    }
    return fuse;
#else
    Q_UNUSED(native);
    Q_UNUSED(device);
    return false;
#endif
}

QString Resolved(const QByteArray& native) {
    char* real = ::realpath(native.constData(), nullptr);
    if (real == nullptr) return {};
    const QString path = QFile::decodeName(real);
    ::free(real);
    return path;
}

FileState FromStat(const struct stat& st, bool isLink, const QString& path, bool followed) {
    FileState state;
    state.exists = true;
    state.isLink = isLink;
    state.isRegular = S_ISREG(st.st_mode);
    state.id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), true};
    state.size = static_cast<qint64>(st.st_size);
    state.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const QByteArray native = QFile::encodeName(path);
    if (!isLink && OnFuse(native, st.st_dev)) {
        // The entry itself: its folder resolved, its own name as it is.
        const QString resolved = followed ? Resolved(native)
                                          : Resolved(QFile::encodeName(FolderOf(path))) +
                                                QLatin1Char('/') + LastName(path);
        state.id.inode = PathNumber(NameKey(resolved, NameCase::Insensitive));
    }
    return state;
}

}  // namespace

FileState StateOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return FromStat(st, false, path, true);
}

FileState EntryStateOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return FromStat(st, S_ISLNK(st.st_mode), path, false);
}

NameCase FolderNameCase(const QString& folder) {
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return NameCase::Insensitive;
    struct statfs info {};
    NameCase rule = NameCase::Insensitive;
    if (::fstatfs(fd, &info) == 0) {
        switch (static_cast<unsigned long>(info.f_type)) {
            // File systems that may fold case folder by folder say so in the folder's flags.
            case EXT4_SUPER_MAGIC:  // also ext2 and ext3
            case F2FS_SUPER_MAGIC:
            case TMPFS_MAGIC:
            case 0xca451a4eUL: {  // bcachefs
                long flags = 0;
                const bool folded =
                    ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
                rule = folded ? NameCase::Insensitive : NameCase::Sensitive;
                break;
            }
            // File systems whose names always keep case apart.
            case XFS_SUPER_MAGIC:
            case BTRFS_SUPER_MAGIC:
            case RAMFS_MAGIC:
            case NFS_SUPER_MAGIC:
            case OVERLAYFS_SUPER_MAGIC:
            case SQUASHFS_MAGIC:
            case EROFS_SUPER_MAGIC_V1:
            case REISERFS_SUPER_MAGIC:
            case 0x2fc12fc1UL:  // zfs
            case 0x3153464aUL:  // jfs
                rule = NameCase::Sensitive;
                break;
            // vfat, exFAT, NTFS, SMB, HFS and the rest, FUSE included: case-insensitive or
            // not known to be otherwise.
            default:
                rule = NameCase::Insensitive;
                break;
        }
    }
    ::close(fd);
    return rule;
#else
    Q_UNUSED(folder);
    return NameCase::Sensitive;
#endif
}

EntryKey EntryKeyOf(const QString& path, NameCase rule) {
    EntryKey key;
    key.folder = StateOf(FolderOf(path)).id;
    key.name = NameKey(LastName(path), rule);
    return key;
}

#else  // Q_OS_WIN

namespace {
// Windows has no inode numbers through the toolkit: the canonical path, case folded,
// stands for the file.
FileId IdOfCanonical(const QString& canonical) {
    if (canonical.isEmpty()) return {};
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toCaseFolded().toUtf8(), QCryptographicHash::Sha1);
    FileId id;
    id.device = 1;
    id.inode = qFromLittleEndian<quint64>(hash.constData());
    id.valid = true;
    return id;
}

FileState FromInfo(const QFileInfo& info, bool isLink) {
    FileState state;
    if (!info.exists() && !isLink) return state;
    state.exists = true;
    state.isLink = isLink;
    state.isRegular = info.isFile();
    state.id = IdOfCanonical(isLink ? info.absoluteFilePath() : info.canonicalFilePath());
    state.size = info.size();
    state.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return state;
}
}  // namespace

FileState StateOf(const QString& path) {
    if (path.isEmpty()) return {};
    return FromInfo(QFileInfo(path), false);
}

FileState EntryStateOf(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    return FromInfo(info, info.isSymLink());
}

NameCase FolderNameCase(const QString& folder) {
    Q_UNUSED(folder);
    return NameCase::Insensitive;
}

EntryKey EntryKeyOf(const QString& path, NameCase rule) {
    EntryKey key;
    key.folder = StateOf(FolderOf(path)).id;
    key.name = NameKey(LastName(path), rule);
    return key;
}

#endif

EntryKey EntryKeyOf(const QString& path) {
    return EntryKeyOf(path, FolderNameCase(FolderOf(path)));
}

}  // namespace quenlyte::fs
