#include "reduce/WorkFolder.h"

#include <QDir>
#include <QFile>

#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace quenlyte {

#ifndef Q_OS_WIN

QString PrepareWorkFolder(const QString& tempFolder) {
    if (tempFolder.isEmpty()) {
        throw PlatformError(errors::kPathNotFound,
                            QStringLiteral("Path not found: no temporary folder"));
    }
    const QString folder =
        tempFolder + fs::Separator() + QStringLiteral("quenlyte-") + QString::number(::geteuid());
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

#else

QString PrepareWorkFolder(const QString& tempFolder) {
    if (tempFolder.isEmpty() || !QDir(tempFolder).exists()) {
        throw PlatformError(errors::kPathNotFound, QStringLiteral("Path not found: ") + tempFolder);
    }
    return tempFolder;
}

#endif

}  // namespace quenlyte
