/*
 * Turns what is known about a failed copy into one sentence a person can act on.
 * ExplainCopyFailure looks for lack of room first: errno values, SoX's wording and a file size
 * limit. Free space is measured through FileSystemFull only when neither SoX nor the writer
 * reported anything. Only then does it read the source's WAV layout, then use SoX's message, then
 * the write's errno, and otherwise report a plain incomplete copy. The room checks see the partial
 * copy only while the target still exists, and off Unix they never report a fault.
 */
#include "reduce/CopyFailure.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "reduce/WavChunks.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

namespace quenlyte {

namespace {

// Below this much free space a file system counts as full whatever the copy's length.
constexpr qint64 kNearlyFull = 16 << 20;

const QString kDiskFull = QStringLiteral("the copy is incomplete: the disk may be full");

// A file size limit (ulimit -f) that the copy reached.
bool SizeLimitHit(const QString& target) {
#ifdef Q_OS_UNIX
    rlimit limit{};
    // A failed query or an unlimited soft limit means there is no limit to have hit.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    const QFileInfo info(target);
    // A target at or past the soft limit counts as stopped by it: a 1 GiB limit and a 1 GiB
    // partial copy match.
    return info.exists() && info.size() >= static_cast<qint64>(limit.rlim_cur);
#else
    Q_UNUSED(target);
    return false;
#endif
}

bool SaysNoRoom(const QString& text) {
    return text.contains(QLatin1String("No space left"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("File too large"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("quota exceeded"), Qt::CaseInsensitive);
}

}  // namespace

bool FileSystemFull(const QString& path, qint64 needed) {
#ifdef Q_OS_UNIX
    QFileInfo info(path);
    // statvfs needs an existing path, so a target not yet created is measured through its folder.
    const QString where = info.exists() ? path : info.absolutePath();
    struct statvfs vfs {};
    if (statvfs(QFile::encodeName(where).constData(), &vfs) != 0) return false;
    const qint64 free = static_cast<qint64>(vfs.f_bavail) * static_cast<qint64>(vfs.f_frsize);
    // 16 << 20 is 16 MiB: less free space than that is full whatever is needed.
    if (free < kNearlyFull) return true;
    return needed >= 0 && free < needed;
#else
    Q_UNUSED(path);
    Q_UNUSED(needed);
    return false;
#endif
}

QString ExplainCopyFailure(const CopyFailureFacts& facts) {
    // Room first: a full disk or a size limit explains a failure whatever the source is.
    if (facts.writeError == ENOSPC || facts.writeError == EFBIG || facts.writeError == EDQUOT ||
        SaysNoRoom(facts.soxError) || SizeLimitHit(facts.target)) {
        return kDiskFull;
    }
    qint64 stillNeeded = -1;
    if (facts.expectedBytes >= 0) {
        // Example: 100 MB expected with 60 MB already written leaves 40 MB that must still fit.
        stillNeeded = facts.expectedBytes - std::max<qint64>(0, QFileInfo(facts.target).size());
    }
    if (facts.soxError.isEmpty() && facts.writeError == 0 &&
        FileSystemFull(facts.target, stillNeeded)) {
        return kDiskFull;
    }

    const WavLayout layout = ReadWavLayout(facts.source);
    if (!layout.isWav) {
        if (!layout.headerFault.isEmpty()) return layout.headerFault;
        // A zero-length source that looks like nothing falls through to SoX's words or the write
        // error.
        if (layout.fileLength > 0 || !layout.looksLike.isEmpty()) {
            if (layout.looksLike.isEmpty()) return QStringLiteral("not a WAV file");
            return QStringLiteral("not a WAV file (it looks like %1)").arg(layout.looksLike);
        }
    }
    if (!facts.soxError.isEmpty()) {
        // A SoX message naming the copy or the target path is blamed on writing; any other message
        // is blamed on reading the source.
        if (facts.soxError.contains(QLatin1String("the copy")) ||
            (!facts.target.isEmpty() && facts.soxError.contains(facts.target))) {
            return QStringLiteral("SoX cannot write the copy: %1").arg(facts.soxError);
        }
        return QStringLiteral("SoX cannot read this WAV: %1").arg(facts.soxError);
    }
    if (facts.writeError != 0) {
        return QStringLiteral("the copy could not be written: %1")
            .arg(QString::fromLocal8Bit(strerror(facts.writeError)));
    }
    return QStringLiteral("the copy is incomplete");
}

}  // namespace quenlyte
