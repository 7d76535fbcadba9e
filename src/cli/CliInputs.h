#pragma once

#include <QString>
#include <QStringList>

namespace quenlyte {
class IDialogs;
}

namespace quenlyte::cli {

// Reads the paths of a --files-from list ("-" for standard input), one per line or, with
// nul, each ending with a NUL character. Empty entries are skipped. Returns false with a
// reason when the list cannot be read.
bool ReadPathList(const QString& file, bool nul, QStringList& paths, QString& error);

// The files to reduce, in order: a file stays as given; a folder gives every WAV file in it
// and below it, as "Add All WAV File(s) In Folder" adds them.
QStringList ExpandFolders(const QStringList& paths, IDialogs& dialogs);

}  // namespace quenlyte::cli
