/*
 * Answers the shared code's dialog requests without a user: a message's text goes to standard
 * error, and file and folder choices come back empty.
 */
#include "cli/StderrDialogs.h"

#include "cli/Console.h"

namespace quenlyte::cli {

BoxAnswer StderrDialogs::MessageBox(const QString& text, int style, const QString& caption) {
    Q_UNUSED(caption);
    WriteError(text.trimmed());
    // A Yes/No box is answered No, as nobody can confirm; every other style gets Ok.
    return (style & style::kYesNo) == style::kYesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

QStringList StderrDialogs::OpenFiles(QObject*, const QString&, const QString&, int) { return {}; }

QString StderrDialogs::BrowseForFolder(QObject*, const QString&, const QString&) {
    return QString();
}

}  // namespace quenlyte::cli
