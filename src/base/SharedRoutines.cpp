/*
 * File and special-folder routines built on the fs helpers. They resolve the desktop folder, and
 * DefaultOutputFolder falls back to the home folder when the desktop is missing.
 */
#include "base/SharedRoutines.h"

#include <QDir>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

namespace quenlyte {

bool PathExists(const QString& path) { return fs::Exists(path); }

bool IsFolderPath(const QString& path) { return fs::IsFolder(path); }

QString SpecialFolderPath(int folderNumber) {
    constexpr int kDesktop = 0;
    // Any number but 0 gives "" rather than an error, so an unknown folder reads as not found.
    if (folderNumber != kDesktop) return QString();
    return QDir::toNativeSeparators(DesktopLocation());
}

QString DesktopFolderPath() {
    QString path = SpecialFolderPath(0);
    if (path.isEmpty()) {
        throw PlatformError(errors::kInvalidCall,
                            QStringLiteral("The desktop folder cannot be found."));
    }
    const QChar separator = fs::Separator();
    while (path.endsWith(separator)) path.chop(1);
    return path + separator;
}

QString DefaultOutputFolder() {
    try {
        const QString desktop = DesktopFolderPath();
        // A desktop path that exists but is not a folder also falls through to the home folder.
        if (IsFolderPath(desktop)) return desktop;
    } catch (const PlatformError&) {
        // No desktop folder at all: the home folder serves.
    }
    QString home = QDir::toNativeSeparators(QDir::homePath());
    const QChar separator = fs::Separator();
    while (home.endsWith(separator)) home.chop(1);
    return home + separator;
}

}  // namespace quenlyte
