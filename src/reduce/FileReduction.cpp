#include "reduce/FileReduction.h"

#include "base/Paths.h"
#include "base/SharedRoutines.h"
#include "platform/FileSystem.h"

namespace quenlyte {

QStringList SoxArguments(const QString& source, const QString& output) {
    return {QStringLiteral("--no-glob"), source, QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("--no-glob"), output};
}

ReductionJob PlanReduction(const QString& source, const QString& output) {
    ReductionJob job;
    job.source = source;
    job.output = output;
    job.arguments = SoxArguments(source, output);
    return job;
}

ReductionResult JudgeReduction(const ReductionJob& job, const RunOutcome& outcome) {
    ReductionResult result;
    if (job.refusal.isEmpty() && outcome.Succeeded() && PathExists(job.output) &&
        !IsFolderPath(job.output)) {
        result.verdict = Verdict::Reduced;
        result.sizeAfter = fs::FileLength(job.output);
        return result;
    }
    // A partial output (a killed SoX, a full disk) must not pass for a reduced file.
    if (!job.output.isEmpty()) DeleteTempFile(job.output);
    result.reason = job.refusal.isEmpty() ? outcome.errorLine : job.refusal;
    return result;
}

}  // namespace quenlyte
