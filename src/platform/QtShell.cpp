/*
 * Both requests go to QDesktopServices::openUrl: a folder as a local-file URL, a web page as
 * given.
 */
#include "platform/QtShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenlyte {

bool QtShell::OpenFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtShell::OpenWebPage(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace quenlyte
