#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace quenlyte {

QString SystemTempFolder() {
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty()) return QDir::cleanPath(temp);
    return QDir::cleanPath(QDir::tempPath());
}

QString UserCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString DesktopLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString Environment::InProgramFolder(const QString& relative) const {
    const QChar separator = QDir::separator();
    QString folder = mProgramFolder;
    if (!folder.endsWith(separator)) folder += separator;  // a root keeps its own
    return folder + QDir::toNativeSeparators(relative);
}

Environment Environment::FromSystem() {
    return Environment(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                       QDir::toNativeSeparators(SystemTempFolder()),
                       QDir::toNativeSeparators(UserCacheFolder()));
}

}  // namespace quenlyte
