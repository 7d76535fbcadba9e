/*
 * Small path helpers: taking the file name or extension off a path, deleting temporary files
 * without reporting failure, and forwarding the folder picker to the dialogs service.
 */
#include "base/Paths.h"

#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

namespace quenlyte {

QString FileNameFromPath(const QString& path) {
    qsizetype last = path.lastIndexOf(fs::Separator());
#ifdef Q_OS_WIN
    // On Windows both separators count and the later one wins; e.g. "C:\a/b.wav" gives "b.wav".
    last = std::max(last, path.lastIndexOf(QLatin1Char('/')));
#endif
    return last < 0 ? path : path.mid(last + 1);
}

QString ExtensionOf(const QString& path) {
    const QString name = FileNameFromPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "x.tar.gz" gives "gz", and ".wav" gives "wav".
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void DeleteTempFile(const QString& path) {
    try {
        fs::ForceRemove(path);
    } catch (...) {
        // A temporary file that cannot be deleted simply stays.
    }
}

QString BrowseForFolder(IDialogs& dialogs, QObject* owner, const QString& title,
                        const QString& start) {
    return dialogs.BrowseForFolder(owner, title, start);
}

}  // namespace quenlyte
