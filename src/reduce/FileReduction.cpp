#include "reduce/FileReduction.h"

#include <QFile>
#include <QFileInfo>

#include "base/Paths.h"
#include "platform/FileSystem.h"
#include "reduce/CopyFailure.h"
#include "reduce/WavChunks.h"

namespace quenlyte {

const QString kIncompleteCopy = QStringLiteral("the copy is incomplete: the disk may be full");
const QString kRescued = QStringLiteral(
    "an unfinished recording: its header counted less audio than the file holds, so every "
    "sample in the file was read");

namespace {

// Why a source cannot be read as a recording at all; empty when SoX may try.
QString Refusal(const QString& source) {
    if (!fs::IsValidName(source)) {
        return QStringLiteral("the file name is not valid text");
    }
    const QFileInfo info(source);
    if (!info.exists()) return QString();  // SoX says so in its own words
    if (info.isDir()) return QStringLiteral("it is a folder, not a file");
    if (!info.isFile()) return QStringLiteral("it is not a regular file (a pipe or a device)");
    return QString();
}

// Why the copy SoX wrote is not a whole one-channel copy of the source; empty when it is.
QString CopyFault(const FilePlan& job) {
    const WavLayout copy = ReadWavLayout(job.output);
    if (!copy.isWav || !copy.AgreesWithLength()) return kIncompleteCopy;
    if (copy.channels != 1) return QStringLiteral("the copy does not have one channel");
    const WavLayout& source = job.layout;
    if (!source.isWav) return QString();
    if (copy.rate != source.rate) return QStringLiteral("the copy's sample rate differs");
    if (source.FramesCountable() && copy.FramesCountable() &&
        copy.Frames() != (job.rescue ? source.FramesToEnd() : source.Frames())) {
        return kIncompleteCopy;
    }
    return QString();
}

}  // namespace

QString ForPerson(QString text, const QString& output) {
    if (output.isEmpty()) return text;
    text.replace(output, QStringLiteral("the copy"));
    const qsizetype separator = output.lastIndexOf(fs::Separator());
    if (separator > 0) text.replace(output.left(separator + 1), QString());
    return text;
}

QStringList SoxArguments(const QString& source, const QString& output) {
    return {QStringLiteral("--no-glob"), source, QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("--no-glob"), output};
}

FilePlan PlanReduction(const QString& source, const QString& output) {
    FilePlan job;
    job.source = source;
    job.output = output;
    job.refusal = Refusal(source);
    if (!job.refusal.isEmpty()) return job;
    job.layout = ReadWavLayout(source);
    job.rescue = job.layout.Unfinished();
    job.arguments = SoxArguments(source, output);
    // SoX's per-file option, just before the file it applies to: read to the end of the file.
    if (job.rescue) job.arguments.insert(1, QStringLiteral("--ignore-length"));
    return job;
}

ReductionResult JudgeReduction(const FilePlan& job, const RunOutcome& outcome) {
    ReductionResult result;
    if (!job.refusal.isEmpty()) {
        result.reason = job.refusal;
    } else if (!outcome.Succeeded()) {
        // When SoX ran and failed on a source that is there, the failure is explained as a
        // faithful copy's is (not a WAV, a full disk, SoX's words). A missing source, a tool
        // that did not start or was stopped keep the words they came with.
        const QString said = ForPerson(outcome.errorLine, job.output);
        const bool soxFailed =
            outcome.status == RunStatus::ErrorExit || outcome.status == RunStatus::ReportedFailure;
        result.reason = soxFailed && fs::Exists(job.source)
                            ? ExplainCopyFailure({job.source, job.output, said})
                            : said;
    } else if (!fs::Exists(job.output) || QFileInfo(job.output).isDir()) {
        result.reason = QString();  // SoX said nothing and wrote nothing
    } else {
        result.reason = CopyFault(job);
        if (result.reason.isEmpty()) {
            QStringList warnings = outcome.warnings;
            // Reading past the header's count is what the rescue asked SoX to do.
            if (job.rescue) {
                warnings.removeIf([](const QString& line) {
                    return line.contains(QLatin1String("overriding size"));
                });
                warnings.prepend(kRescued);
            }
            result.verdict = warnings.isEmpty() ? Verdict::Reduced : Verdict::Warning;
            result.reason = ForPerson(warnings.join(QLatin1Char('\n')), job.output);
            result.sizeAfter = fs::FileLength(job.output);
            return result;
        }
    }
    // A partial or wrong output must not pass for a reduced file.
    if (!job.output.isEmpty()) DeleteTempFile(job.output);
    return result;
}

}  // namespace quenlyte
