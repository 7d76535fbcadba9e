#pragma once

#include <QString>
#include <QStringList>

#include "reduce/ProcessRunner.h"
#include "reduce/WavChunks.h"

namespace quenlyte {

// One file's reduction, planned and judged the same way wherever it runs (the window's run
// and the command line): what SoX is asked to do, and whether the copy it wrote is whole.
struct FilePlan {
    QString source;
    QString output;
    // SoX's arguments; empty when the source is refused.
    QStringList arguments;
    // Why the source cannot be reduced at all (not a regular file, a name the system cannot
    // encode ...), for a person; empty when SoX may run.
    QString refusal;
    // An unfinished recording whose header counts less audio than the file holds: SoX reads
    // it to the end of the file.
    bool rescue = false;
    // The source's chunks as the plan found them.
    WavLayout layout;
};

// SoX's text for a person: the work folder's path means nothing to one, so the copy
// (output) is named as such, and the tool that SoX's messages begin with by its own name.
QString ForPerson(QString text, const QString& output);

// Looks at the source (its kind, its name, its WAV header) and plans SoX's run.
FilePlan PlanReduction(const QString& source, const QString& output);

enum class Verdict {
    Reduced,  // a whole one-channel copy
    Warning,  // a whole copy of a source SoX read with a warning (damaged) or rescued
    Failed,   // no usable copy; any partial output is deleted
};

struct ReductionResult {
    Verdict verdict = Verdict::Failed;
    // For Failed, why; for Warning, what was wrong with the source. For a person, without
    // the work folder's path.
    QString reason;
    // The copy's length in bytes; -1 for a failed file.
    qint64 sizeAfter = -1;
};

// Judges a planned job after SoX ended (or was never started, for a refused job, with a
// default outcome): checks the copy against the source and deletes an unusable one.
ReductionResult JudgeReduction(const FilePlan& plan, const RunOutcome& outcome);

// The reasons a person reads for a copy that is not whole, and for a rescued recording.
extern const QString kIncompleteCopy;
extern const QString kRescued;

// SoX's arguments for one file: "--no-glob" keeps SoX from expanding "[", "*" and "?"
// in the names.
QStringList SoxArguments(const QString& source, const QString& output);

}  // namespace quenlyte
