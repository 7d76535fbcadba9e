#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "cli/CliOptions.h"

namespace quenlyte {
class IDialogs;
}

namespace quenlyte::cli {

// One file of the run.
struct Item {
    QString shown;        // the path as the user wrote it (a folder's files: the folder + name)
    QString source;       // the same path made absolute: what SoX reads
    QString target;       // where the copy goes, absolute
    QString targetShown;  // the same, written as the source was
    // Why the command line will not reduce this file (it is missing, its copy would replace
    // a source or another copy); empty when it may.
    QString refusal;
};

// Reads the paths of a --files-from list ("-" for standard input), one per line or, with
// nul, each ending with a NUL character. Empty entries are skipped. Returns false with a
// reason when the list cannot be read.
bool ReadPathList(const QString& file, bool nul, QStringList& paths, QString& error);

// The files to reduce, in order: a file stays as given; a folder gives every WAV file in it
// and below it, as "Add All WAV File(s) In Folder" adds them.
QStringList ExpandFolders(const QStringList& paths, IDialogs& dialogs);

// Names each file's copy (beside its source or in the output folder, as x-reduced.wav or
// x.wav) and refuses a copy that would replace another input, that would replace its own
// source without --replace-originals, or that has the same name as an earlier copy.
std::vector<Item> PlanTargets(const QStringList& files, const CliOptions& options);

}  // namespace quenlyte::cli
