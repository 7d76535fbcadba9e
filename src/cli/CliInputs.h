#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace quenlyte {
class IDialogs;
}

namespace quenlyte::cli {

// Paths whose bytes are not valid text in the system's encoding: Qt can only hold them
// changed, so each is kept with its real bytes, by the text it was changed into
// (CliOptions::rawPaths).
using RawNames = QHash<QString, QByteArray>;

// True when bytes, read as a file name, come back unchanged from text.
bool IsDecodableName(const QByteArray& bytes);

// The text that stands for a name that is not valid text, as the key of its bytes in
// RawNames: unlike Qt's decoded text (which turns every bad byte into U+FFFD), it is another
// for other bytes and never the text of a real name.
QString RawNameKey(const QByteArray& bytes);

// Reads the paths of a --files-from list ("-" for standard input), one per line or, with
// nul, each ending with a NUL character. Empty entries are skipped; an entry that is not
// valid text is added as its RawNameKey, with its bytes in raw. Returns false with a reason
// when the list cannot be read.
bool ReadPathList(const QString& file, bool nul, QStringList& paths, RawNames& raw, QString& error);

// An input that is reported but not reduced: a folder or file that could not be read, a
// name that is not valid text, a folder without WAV files.
struct Problem {
    int before = 0;        // the number of files to reduce that come before it
    QString status;        // "failed" or "skipped"
    QString path;          // the path as given or found; for a name that is not text, escaped
    bool escaped = false;  // path is already escaped (ShownBytes)
    QString reason;
};

// The inputs in order. Kept lean: a large list holds a path and a number per file.
struct Inputs {
    QStringList files;              // the files to reduce
    std::vector<int> origins;       // per file: its folder argument in folders, or -1
    QStringList folders;            // the folder arguments, without trailing separators
    std::vector<Problem> problems;  // in order
};

// The files to reduce, in order: a file stays as given; a folder gives every WAV file in it
// and below it, as "Add All WAV File(s) In Folder" adds them. What cannot be read or
// decoded, and a folder that gives no file, becomes a problem in its place.
Inputs ExpandInputs(const QStringList& paths, const RawNames& raw, IDialogs& dialogs);

// The bytes of a name as a record shows them: valid text as it is, every other byte as
// \xHH, control characters escaped as Shown does.
QString ShownBytes(const QByteArray& bytes);

}  // namespace quenlyte::cli
