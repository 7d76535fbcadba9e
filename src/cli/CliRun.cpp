#include "cli/CliRun.h"

#include <QEventLoop>
#include <QFileInfo>
#include <vector>

#include "base/Paths.h"
#include "cli/CliInputs.h"
#include "cli/Console.h"
#include "cli/StderrDialogs.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "platform/TerminationSignals.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileReduction.h"
#include "reduce/FileSize.h"
#include "reduce/ReductionJob.h"
#include "reduce/TargetRules.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quenlyte::cli {

namespace {

QString SizeText(qint64 size) {
    const QString text = FormatFileSize(size);
    if (!text.isEmpty()) return text;
    return size == 1 ? QStringLiteral("1 Byte") : QString::number(size) + QStringLiteral(" Bytes");
}

// A reason for a person on one line of output.
QString OneLine(const QString& reason) {
    return Shown(QString(reason).replace(QLatin1Char('\n'), QLatin1String("; ")));
}

QString OutcomeLine(const TargetName& plan, const FileOutcome& outcome) {
    const QString path = Shown(plan.shown);
    const QString sizes =
        SizeText(outcome.sizeBefore) + QStringLiteral(" → ") + SizeText(outcome.sizeAfter);
    switch (outcome.verdict) {
        case Verdict::Reduced:
            return QStringLiteral("reduced\t") + path + QLatin1Char('\t') + sizes +
                   (outcome.note.isEmpty() ? QString() : QLatin1Char('\t') + OneLine(outcome.note));
        case Verdict::Warning:
            return QStringLiteral("warning\t") + path + QLatin1Char('\t') + sizes +
                   QLatin1Char('\t') + OneLine(outcome.reason);
        case Verdict::Failed:
            break;
    }
    const QString reason =
        outcome.reason.isEmpty() ? QStringLiteral("SoX wrote no copy") : OneLine(outcome.reason);
    return QStringLiteral("failed\t") + path + QLatin1Char('\t') + reason;
}

// Shows the shared run on the console: the progress line as files start, a line per file
// as the run tells them (in input order), every outcome kept for the summary.
class RunView {
public:
    RunView(const CliOptions& options, const std::vector<TargetName>& names, ReductionJob& job,
            Console& console)
        : mOptions(options), mNames(names), mConsole(console) {
        mOutcomes.reserve(names.size());
        QObject::connect(&job, &ReductionJob::FileStarted, &job,
                         [this](const FileStart& start) { Started(start); });
        QObject::connect(&job, &ReductionJob::FileDone, &job,
                         [this](const FileOutcome& outcome) { Done(outcome); });
    }

    const std::vector<FileOutcome>& Outcomes() const { return mOutcomes; }

private:
    void Started(const FileStart& start) {
        mLastStarted = start.index;
        ShowProgress();
    }

    void Done(const FileOutcome& outcome) {
        mOutcomes.push_back(outcome);
        if (!mOptions.quiet || outcome.verdict == Verdict::Failed)
            mConsole.Line(OutcomeLine(mNames[outcome.index], outcome));
        ShowProgress();
    }

    void ShowProgress() {
        if (mOptions.quiet || mLastStarted < 0) return;
        mConsole.Progress(static_cast<int>(mOutcomes.size()), static_cast<int>(mNames.size()),
                          FileNameFromPath(mNames[mLastStarted].shown));
    }

    const CliOptions& mOptions;
    const std::vector<TargetName>& mNames;
    Console& mConsole;
    std::vector<FileOutcome> mOutcomes;
    int mLastStarted = -1;
};

QString Summary(const std::vector<FileOutcome>& outcomes) {
    int reduced = 0, warnings = 0, failed = 0;
    qint64 before = 0, after = 0;
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.verdict == Verdict::Failed) {
            ++failed;
            continue;
        }
        ++(outcome.verdict == Verdict::Reduced ? reduced : warnings);
        before += outcome.sizeBefore;
        after += outcome.sizeAfter;
    }
    QString text = QString::number(reduced) + QStringLiteral(" reduced");
    if (warnings > 0)
        text += QStringLiteral(", ") + QString::number(warnings) + QStringLiteral(" with warnings");
    if (failed > 0)
        text += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" failed");
    if (reduced + warnings > 0) {
        text += QStringLiteral("; ") + SizeText(before) + QStringLiteral(" → ") + SizeText(after) +
                QStringLiteral(", ") + SizeText(before - after) + QStringLiteral(" saved");
    }
    return text;
}

// -n: what would be written where; nothing is written, SoX is not prepared.
int DryRun(const CliOptions& options, const std::vector<TargetName>& items,
           const TargetRules& rules, Console& console) {
    int failed = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const TargetName& item = items[i];
        const TargetDecision& decision = rules.Decisions().at(i);
        QString refusal = decision.reason;
        if (refusal.isEmpty()) refusal = PlanReduction(item.source, item.target).refusal;
        if (!refusal.isEmpty()) {
            ++failed;
            console.Line(QStringLiteral("failed\t") + Shown(item.shown) + QLatin1Char('\t') +
                         OneLine(refusal));
        } else if (!options.quiet) {
            const bool replaces = decision.replacesOwnSource || decision.replacesOther;
            console.Line(QStringLiteral("would reduce\t") + Shown(item.shown) +
                         QStringLiteral("\t→ ") + Shown(item.targetShown) +
                         (replaces ? QStringLiteral(" (replaced)") : QString()));
        }
    }
    const int good = static_cast<int>(items.size()) - failed;
    QString summary = QString::number(good) + QStringLiteral(" would be reduced");
    if (failed > 0)
        summary += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" would fail");
    console.Line(summary + QStringLiteral(" (dry run: nothing written)"));
    return failed > 0 ? 1 : 0;
}

}  // namespace

int RunCommandLine(const CliOptions& options, const Environment& environment) {
    StderrDialogs dialogs;
    QStringList paths = options.paths;
    if (!options.filesFrom.isEmpty()) {
        QString error;
        if (!ReadPathList(options.filesFrom, options.nulSeparated, paths, error)) {
            WriteError(error);
            return 2;
        }
    }
    const QStringList files = ExpandFolders(paths, dialogs);
    const std::vector<TargetName> names = NameTargets(
        files, options.keepNames ? OutputNaming::SourceName : OutputNaming::Reduced,
        options.outputFolder);
    TargetPolicy policy;
    policy.replaceOtherFiles = options.overwrite;
    policy.replaceOwnSources = options.replaceOriginals;
    TargetRules rules(policy);
    QStringList sources;
    sources.reserve(files.size());
    for (const TargetName& name : names) {
        rules.AddRow(name.source, name.target);
        sources.append(name.source);
    }
    rules.Decide();
    Console console(!options.quiet && isatty(fileno(stderr)) != 0);
    if (options.dryRun) {
        const int status = DryRun(options, names, rules, console);
        return console.Finish() ? status : 1;
    }
    if (files.isEmpty()) {
        console.Line(QStringLiteral("0 reduced; no WAV files found"));
        return console.Finish() ? 0 : 1;
    }

    // From here on temporary files exist: a termination signal (Ctrl+C, SIGTERM, SIGHUP)
    // stops the run, which cleans them up before the end.
    TerminationSignals termination;
    PreparedTool tool;
    try {
        tool = PrepareTool(environment);
    } catch (const PlatformError& error) {
        WriteError(QStringLiteral("cannot prepare SoX: ") + error.Description());
        return 1;
    }
    SystemRandom random;
    ReductionJob job(sources, options.jobs, &rules, tool, QString(), random);
    RunView view(options, names, job, console);
    int signal = 0;
    QEventLoop loop;
    QObject::connect(&termination, &TerminationSignals::Received, &job, [&](int number) {
        if (signal == 0) signal = number;
        job.Stop();
    });
    QObject::connect(&job, &ReductionJob::Ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    job.Start();
    loop.exec();
    console.ClearProgress();
    RemoveTool(tool);
    if (signal != 0) {
        console.Finish();
        WriteError(QStringLiteral("stopped by a signal; copies not yet finished were deleted"));
        return 128 + signal;
    }
    if (!job.SyncError().isEmpty()) {
        WriteError(QStringLiteral("the copies may not be on disk: ") + job.SyncError());
        console.Finish();
        return 1;
    }
    console.Line(Summary(view.Outcomes()));
    if (!console.Finish()) {
        WriteError(QStringLiteral("cannot write the output"));
        return 1;
    }
    for (const FileOutcome& outcome : view.Outcomes()) {
        if (outcome.verdict == Verdict::Failed) return 1;
    }
    return 0;
}

}  // namespace quenlyte::cli
