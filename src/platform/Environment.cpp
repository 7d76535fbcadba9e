/*
 * Works out the folders the program uses from the process environment and the toolkit's standard
 * locations, with native separators. FromSystem fills an Environment from the program's folder,
 * the temporary folder and the cache folder. InProgramFolder checks on each call whether the
 * installed data folder exists.
 */
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/FileSystem.h"

namespace quenlyte {

QString SystemTempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    // A set TEMP wins even if that folder does not exist; cleanPath drops trailing separators and
    // "." parts.
    if (!temp.isEmpty()) return QDir::cleanPath(temp);
    return QDir::cleanPath(QDir::tempPath());
}

QString UserCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString DesktopLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

namespace {
QString Joined(const QString& folder, const QString& relative) {
    return fs::Join(folder, QDir::toNativeSeparators(relative));
}
}  // namespace

QString Environment::InProgramFolder(const QString& relative) const {
    // An installed program (<prefix>/bin) keeps these files in <prefix>/share/quenlyte; in a
    // build tree they lie beside the program.
    const QString dataFolder =
        QDir::cleanPath(Joined(mProgramFolder, QStringLiteral(QUENLYTE_DATA_FROM_PROGRAM)));
    // When that folder is missing, as in a build tree, paths resolve beside the program.
    if (QFileInfo(dataFolder).isDir())
        return Joined(QDir::toNativeSeparators(dataFolder), relative);
    return Joined(mProgramFolder, relative);
}

Environment Environment::FromSystem() {
    return Environment(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                       QDir::toNativeSeparators(SystemTempFolder()),
                       QDir::toNativeSeparators(UserCacheFolder()));
}

}  // namespace quenlyte
