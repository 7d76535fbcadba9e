#include "cli/CliRun.h"

#include <QFileInfo>
#include <QHash>
#include <QThreadPool>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/Paths.h"
#include "cli/CliInputs.h"
#include "cli/Console.h"
#include "cli/StderrDialogs.h"
#include "platform/Environment.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/TerminationSignals.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileReduction.h"
#include "reduce/FileSize.h"
#include "reduce/ProcessRunner.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quenlyte::cli {

namespace {

constexpr int kNoWindow = 0;
// Error output kept per file; SoX prints a line or two, so this only guards against floods.
constexpr qsizetype kErrorOutputLimit = 256 * 1024;
// Copies waiting for the disk (each is synced to it) may pile up to this many per job before
// no new SoX starts; the copying threads are as many as the jobs.
constexpr int kCopiesPerJob = 4;

QString SizeText(qint64 size) {
    const QString text = FormatFileSize(size);
    if (!text.isEmpty()) return text;
    return size == 1 ? QStringLiteral("1 Byte") : QString::number(size) + QStringLiteral(" Bytes");
}

// A reason for a person on one line of output.
QString OneLine(const QString& reason) {
    return Shown(QString(reason).replace(QLatin1Char('\n'), QLatin1String("; ")));
}

struct FileOutcome {
    bool done = false;
    Verdict verdict = Verdict::Failed;
    QString reason;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;
};

QString OutcomeLine(const Item& item, const FileOutcome& outcome) {
    const QString path = Shown(item.shown);
    const QString sizes =
        SizeText(outcome.sizeBefore) + QStringLiteral(" → ") + SizeText(outcome.sizeAfter);
    switch (outcome.verdict) {
        case Verdict::Reduced:
            return QStringLiteral("reduced\t") + path + QLatin1Char('\t') + sizes;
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

// The files of a run, reduced up to `jobs` at once by SoX processes and put at their
// targets (see Judge), their lines printed in input order.
class Run {
public:
    // stopSignal: the number of a termination signal that arrived, or 0; the run stops
    // when it turns non-zero (it is set while events run).
    Run(const CliOptions& options, std::vector<Item> items, const PreparedTool& tool,
        Console& console, const int& stopSignal)
        : mOptions(options),
          mItems(std::move(items)),
          mTool(tool),
          mConsole(console),
          mStopSignal(stopSignal),
          mOutcomes(mItems.size()) {
        mCopying.setMaxThreadCount(options.jobs);
    }

    // Returns the signal that stopped the run, or 0 when every file was done.
    int Reduce() {
        const int total = static_cast<int>(mItems.size());
        while (mStopSignal == 0) {
            // The SoX runs that ended make room for new ones first, so the processor cores
            // keep working while the ended ones are judged and the next files are planned.
            std::vector<Running> ended = TakeEnded();
            while (MayStart()) Launch();
            for (const Running& running : ended) Judge(running, Outcome(running));
            PlanAhead();
            while (MayStart()) Launch();
            PrintFinished();
            if (mPrinted == total) break;
            // Events run while files were judged and deleted (a SoX that ended, a copy that
            // finished) may have made room: then there is no waiting.
            if (MayStart() || AnyEnded()) continue;
            WaitForEvents();
        }
        if (mStopSignal != 0) Stop();
        mConsole.ClearProgress();
        return mStopSignal;
    }

    const std::vector<FileOutcome>& Outcomes() const { return mOutcomes; }

private:
    struct Running {
        int index;
        ReductionJob job;
        std::unique_ptr<Process> process;
        QByteArray errorOutput;
    };

    // Plans the next files while SoX works on others, up to one per job: each source is
    // looked at (PlanReduction) and its SoX made ready to start, so a freed job starts the
    // next SoX at once. Files that cannot be reduced are finished here.
    void PlanAhead() {
        const int total = static_cast<int>(mItems.size());
        while (static_cast<int>(mPlanned.size()) < mOptions.jobs && mNext < total &&
               mStopSignal == 0) {
            const int index = mNext++;
            const Item& item = mItems[index];
            if (!item.refusal.isEmpty()) {
                Finish(index, Verdict::Failed, item.refusal);
                continue;
            }
            mOutcomes[index].sizeBefore = FileSize2(item.source);
            QString output = mTool.workFolder + fs::Separator() + QString::number(index);
            const QString extension = ExtensionOf(item.source);
            if (!extension.isEmpty()) output += QLatin1Char('.') + extension;
            Running running{index, PlanReduction(item.source, output), std::make_unique<Process>(),
                            QByteArray()};
            if (!running.job.refusal.isEmpty()) {
                Judge(running, RunOutcome());
                continue;
            }
            running.process->SetEnvironment(mTool.environment);
            running.process->SetWindowStyle(kNoWindow);
            mPlanned.push_back(std::move(running));
        }
    }

    // Starts the SoX of the first planned file.
    void Launch() {
        Running running = std::move(mPlanned.front());
        mPlanned.pop_front();
        mLastStarted = running.index;
        const int startError = running.process->Start(mTool.program, running.job.arguments);
        if (startError != 0) {
            RunOutcome notStarted;
            notStarted.result = startError + kStartErrorBase;
            notStarted.errorLine = running.process->StartErrorText();
            Judge(running, notStarted);
            return;
        }
        mRunning.push_back(std::move(running));
    }

    // Another SoX may start: a file is planned, a job and room for its copy are free, and no
    // signal came.
    bool MayStart() const {
        return !mPlanned.empty() && static_cast<int>(mRunning.size()) < mOptions.jobs &&
               static_cast<int>(mCopies.size()) < kCopiesPerJob * mOptions.jobs && mStopSignal == 0;
    }

    bool AnyEnded() {
        for (Running& running : mRunning) {
            if (running.process->WaitForEnd(0)) return true;
        }
        return false;
    }

    // Takes the runs whose SoX ended out of the running ones, with their error output.
    std::vector<Running> TakeEnded() {
        std::vector<Running> ended;
        for (auto it = mRunning.begin(); it != mRunning.end();) {
            const bool hasEnded = it->process->WaitForEnd(0);
            const QByteArray chunk = it->process->TakeErrorOutput();
            if (it->errorOutput.size() < kErrorOutputLimit)
                it->errorOutput += chunk.left(kErrorOutputLimit - it->errorOutput.size());
            if (hasEnded) {
                ended.push_back(std::move(*it));
                it = mRunning.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }

    static RunOutcome Outcome(const Running& running) {
        return DecideOutcome(running.process->NormalExit(), running.process->ExitStatus(),
                             running.errorOutput);
    }

    // The shared judgement of SoX's copy, then the copy is put at its target. A new name is
    // given the copy itself when the work folder shares the target's file system, which
    // copies no data and replaces nothing. Otherwise (a target that exists: an original, an
    // older copy; another file system) it is replaced the safe way the window saves: copied
    // beside it, synced to disk, renamed over it, its permissions kept; that waits on the
    // disk, so copying threads do it while SoX goes on with other files.
    void Judge(const Running& running, const RunOutcome& outcome) {
        const ReductionResult result = JudgeReduction(running.job, outcome);
        if (result.verdict == Verdict::Failed) {
            Finish(running.index, Verdict::Failed, result.reason);
            return;
        }
        const int index = running.index;
        const QString copy = running.job.output;
        const QString target = mItems[index].target;
        mOutcomes[index].verdict = result.verdict;
        mOutcomes[index].reason = result.reason;
        mOutcomes[index].sizeAfter = result.sizeAfter;
        if (fs::MoveToFreeName(copy, target)) {
            mOutcomes[index].done = true;
            ++mDone;
            return;
        }
        mCopies.insert(index, copy);
        mCopying.start([this, index, copy, target] {
            QString failure;
            try {
                fs::CopyReplacing(copy, target);
            } catch (const PlatformError& error) {
                failure = error.Description();
            }
            QMetaObject::invokeMethod(
                &mContext, [this, index, failure] { CopyEnded(index, failure); },
                Qt::QueuedConnection);
        });
    }

    void CopyEnded(int index, const QString& failure) {
        if (!mCopies.contains(index)) return;
        // Taken out before the delete, which runs waiting events (other copies' reports).
        DeleteTempFile(mCopies.take(index));
        if (!failure.isEmpty()) {
            Finish(index, Verdict::Failed, failure);
        } else {
            mOutcomes[index].done = true;
            ++mDone;
        }
    }

    void Finish(int index, Verdict verdict, const QString& reason) {
        FileOutcome& outcome = mOutcomes[index];
        outcome.verdict = verdict;
        outcome.reason = reason;
        outcome.done = true;
        ++mDone;
    }

    // The lines of the finished files that follow the printed ones without a gap.
    void PrintFinished() {
        const int total = static_cast<int>(mItems.size());
        while (mPrinted < total && mOutcomes[mPrinted].done) {
            const FileOutcome& outcome = mOutcomes[mPrinted];
            if (!mOptions.quiet || outcome.verdict == Verdict::Failed)
                mConsole.Line(OutcomeLine(mItems[mPrinted], outcome));
            ++mPrinted;
        }
        if (!mOptions.quiet && mLastStarted >= 0)
            mConsole.Progress(mDone, total, FileNameFromPath(mItems[mLastStarted].shown));
    }

    // A signal: SoX is ended, copies not yet begun are dropped and those being written are
    // finished (a target is replaced whole or not at all), every temporary copy is deleted.
    // The files finished so far get their lines, in input order.
    void Stop() {
        for (Running& running : mRunning) {
            running.process->Kill();
            DeleteTempFile(running.job.output);
        }
        mRunning.clear();
        mPlanned.clear();
        mCopying.clear();
        mCopying.waitForDone();
        PumpEvents();  // the reports of the copies that were finished
        const QHash<int, QString> dropped = std::exchange(mCopies, {});
        for (auto it = dropped.constBegin(); it != dropped.constEnd(); ++it) {
            mOutcomes[it.key()].done = false;
            DeleteTempFile(it.value());
        }
        for (int i = mPrinted; i < static_cast<int>(mItems.size()); ++i) {
            const FileOutcome& outcome = mOutcomes[i];
            if (outcome.done && (!mOptions.quiet || outcome.verdict == Verdict::Failed))
                mConsole.Line(OutcomeLine(mItems[i], outcome));
        }
    }

    const CliOptions& mOptions;
    const std::vector<Item> mItems;
    const PreparedTool& mTool;
    Console& mConsole;
    const int& mStopSignal;
    std::vector<FileOutcome> mOutcomes;
    std::deque<Running> mPlanned;  // planned files whose SoX has not started, in order
    std::vector<Running> mRunning;
    // The temporary copy of every file whose copy into its target is not finished yet.
    QHash<int, QString> mCopies;
    QObject mContext;      // receives the copying threads' reports on this thread
    QThreadPool mCopying;  // last, so it is gone (its threads finished) before the rest
    int mNext = 0;
    int mPrinted = 0;
    int mDone = 0;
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
int DryRun(const CliOptions& options, const std::vector<Item>& items, Console& console) {
    int failed = 0;
    for (const Item& item : items) {
        QString refusal = item.refusal;
        if (refusal.isEmpty()) refusal = PlanReduction(item.source, item.target).refusal;
        if (!refusal.isEmpty()) {
            ++failed;
            console.Line(QStringLiteral("failed\t") + Shown(item.shown) + QLatin1Char('\t') +
                         OneLine(refusal));
        } else if (!options.quiet) {
            const bool replaces = fs::Exists(item.target) || QFileInfo(item.target).isSymLink();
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
    const std::vector<Item> items = PlanTargets(ExpandFolders(paths, dialogs), options);
    Console console(!options.quiet && isatty(fileno(stderr)) != 0);
    if (options.dryRun) {
        const int status = DryRun(options, items, console);
        return console.Finish() ? status : 1;
    }
    if (items.empty()) {
        console.Line(QStringLiteral("0 reduced; no WAV files found"));
        return console.Finish() ? 0 : 1;
    }

    // From here on temporary files exist: a termination signal (Ctrl+C, SIGTERM, SIGHUP)
    // stops the run, which cleans them up before the end.
    TerminationSignals termination;
    int stopSignal = 0;
    QObject::connect(&termination, &TerminationSignals::Received, [&stopSignal](int number) {
        if (stopSignal == 0) stopSignal = number;
    });
    PreparedTool tool;
    try {
        tool = PrepareTool(environment);
    } catch (const PlatformError& error) {
        WriteError(QStringLiteral("cannot prepare SoX: ") + error.Description());
        return 1;
    }
    Run run(options, items, tool, console, stopSignal);
    const int signal = run.Reduce();
    RemoveTool(tool);
    if (signal != 0) {
        console.Finish();
        WriteError(QStringLiteral("stopped by a signal; copies not yet finished were deleted"));
        return 128 + signal;
    }
    console.Line(Summary(run.Outcomes()));
    if (!console.Finish()) {
        WriteError(QStringLiteral("cannot write the output"));
        return 1;
    }
    for (const FileOutcome& outcome : run.Outcomes()) {
        if (outcome.verdict == Verdict::Failed) return 1;
    }
    return 0;
}

}  // namespace quenlyte::cli
