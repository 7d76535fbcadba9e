#include "cli/CliRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <exception>
#include <thread>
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
#include <sys/resource.h>
#include <unistd.h>
#endif

#ifndef SIGPIPE
#define SIGPIPE 13
#endif

namespace quenlyte::cli {

namespace {

// Open files one job may hold at once: SoX's pipes and its start, and the copying thread's
// source, copy, temporary target and folder. The program keeps some for itself.
constexpr int kFilesPerJob = 12;
constexpr int kFilesKept = 32;
// Memory one job may need: SoX and a copy being written.
constexpr qint64 kBytesPerJob = 32LL * 1024 * 1024;

QString Arrow() { return AsciiOnly() ? QStringLiteral("->") : QStringLiteral("→"); }

QString SizeText(qint64 size) {
    const QString text = FormatFileSize(size);
    if (!text.isEmpty()) return text;
    return size == 1 ? QStringLiteral("1 Byte") : QString::number(size) + QStringLiteral(" Bytes");
}

// A reason for a person on one line of output.
QString OneLine(const QString& reason) {
    return Shown(QString(reason).replace(QLatin1Char('\n'), QLatin1String("; ")));
}

// One input's record, as text or as JSON.
struct Record {
    QString status;   // reduced, warning, failed, skipped, interrupted, would reduce
    QString verdict;  // the engine's verdict, "" when it gave none
    QString source;
    bool escaped = false;  // source is escaped already (a name that is not text)
    qint64 before = -1;
    qint64 after = -1;
    QString target;
    QString note;
    QString mix;
};

QString Number(qint64 bytes) { return bytes < 0 ? QString() : QString::number(bytes); }

QString TextRecord(const Record& record) {
    const QChar tab = QLatin1Char('\t');
    return record.status + tab + (record.escaped ? record.source : Shown(record.source)) + tab +
           Number(record.before) + tab + Number(record.after) + tab + Shown(record.target) + tab +
           OneLine(record.note);
}

// Compact JSON on one line; under AsciiOnly every character beyond ASCII as \uXXXX (such
// characters only occur inside strings).
QString JsonLine(const QJsonObject& object) {
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!AsciiOnly()) return json;
    QString ascii;
    ascii.reserve(json.size());
    for (const QChar c : json) {
        if (c.unicode() < 0x80) {
            ascii += c;
        } else {
            ascii +=
                QStringLiteral("\\u%1").arg(static_cast<int>(c.unicode()), 4, 16, QLatin1Char('0'));
        }
    }
    return ascii;
}

QJsonValue JsonBytes(qint64 bytes) {
    return bytes < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(bytes);
}

QJsonValue JsonText(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString JsonRecord(const Record& record) {
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("file"));
    object.insert(QStringLiteral("status"), record.status);
    object.insert(QStringLiteral("verdict"), JsonText(record.verdict));
    object.insert(QStringLiteral("source"), record.source);
    object.insert(QStringLiteral("bytesBefore"), JsonBytes(record.before));
    object.insert(QStringLiteral("bytesAfter"), JsonBytes(record.after));
    object.insert(QStringLiteral("target"), JsonText(record.target));
    object.insert(QStringLiteral("mix"), JsonText(record.mix));
    object.insert(QStringLiteral("note"), JsonText(record.note));
    return JsonLine(object);
}

// What the records added up to.
struct Tally {
    int reduced = 0, warnings = 0, failed = 0, skipped = 0, interrupted = 0, planned = 0;
    qint64 before = 0, after = 0;

    void Count(const Record& record) {
        if (record.status == QLatin1String("reduced") ||
            record.status == QLatin1String("warning")) {
            ++(record.status == QLatin1String("reduced") ? reduced : warnings);
            before += record.before;
            after += record.after;
        } else if (record.status == QLatin1String("skipped")) {
            ++skipped;
        } else if (record.status == QLatin1String("interrupted")) {
            ++interrupted;
        } else if (record.status == QLatin1String("failed")) {
            ++failed;
        } else {
            ++planned;
        }
    }
    bool AllGood() const { return failed + skipped + interrupted == 0; }
};

QString SummaryText(const Tally& tally, bool dryRun) {
    QString text;
    const auto part = [&](int count, const char* what) {
        if (count == 0) return;
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QString::number(count) + QLatin1Char(' ') + QLatin1String(what);
    };
    if (dryRun) {
        text = QString::number(tally.planned) + QStringLiteral(" would be reduced");
        part(tally.failed, "would fail");
        part(tally.skipped, "skipped");
        return text + QStringLiteral(" (dry run: nothing written)");
    }
    text = QString::number(tally.reduced) + QStringLiteral(" reduced");
    part(tally.warnings, "with warnings");
    part(tally.failed, "failed");
    part(tally.skipped, "skipped");
    part(tally.interrupted, "interrupted");
    if (tally.reduced + tally.warnings > 0) {
        text += QStringLiteral("; ") + SizeText(tally.before) + QLatin1Char(' ') + Arrow() +
                QLatin1Char(' ') + SizeText(tally.after) + QStringLiteral(", ") +
                SizeText(tally.before - tally.after) + QStringLiteral(" saved");
    }
    return text;
}

QJsonObject SummaryObject(const Tally& tally, bool dryRun) {
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("summary"));
    if (dryRun) object.insert(QStringLiteral("wouldReduce"), tally.planned);
    object.insert(QStringLiteral("reduced"), tally.reduced);
    object.insert(QStringLiteral("warnings"), tally.warnings);
    object.insert(QStringLiteral("failed"), tally.failed);
    object.insert(QStringLiteral("skipped"), tally.skipped);
    object.insert(QStringLiteral("interrupted"), tally.interrupted);
    object.insert(QStringLiteral("bytesBefore"), tally.before);
    object.insert(QStringLiteral("bytesAfter"), tally.after);
    return object;
}

// A command line a person can paste: each argument in single quotes unless it is plain.
QString CommandText(const QStringList& command) {
    QStringList words;
    for (const QString& word : command) {
        const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
            return c.isLetterOrNumber() || QStringLiteral("-_./=:+,").contains(c);
        });
        words.append(plain ? word
                           : QLatin1Char('\'') +
                                 QString(word).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                                 QLatin1Char('\''));
    }
    return Shown(words.join(QLatin1Char(' ')));
}

// Writes the records in input order, the problems found while expanding the inputs in their
// places, and keeps the tally.
class Records {
public:
    Records(const CliOptions& options, const Inputs& inputs, Console& console)
        : mOptions(options),
          mInputs(inputs),
          mConsole(console),
          mStdoutIsTerminal(isatty(fileno(stdout)) != 0) {}

    // Writes the problems that come before file `index` (all of them for the file count).
    void ProblemsBefore(int index) {
        while (mNextProblem < mInputs.problems.size() &&
               mInputs.problems[mNextProblem].before <= index) {
            const Problem& problem = mInputs.problems[mNextProblem++];
            Record record;
            record.status = problem.status;
            record.source = problem.path;
            record.escaped = problem.escaped;
            record.note = problem.reason;
            Write(record);
        }
    }

    void Write(const Record& record) {
        mTally.Count(record);
        if (mConsole.Closed()) return;
        mConsole.Line(mOptions.json ? JsonRecord(record) : TextRecord(record));
        // Standard output may go to a file or a pipe: a person still sees what failed.
        if (!mStdoutIsTerminal && (record.status == QLatin1String("failed") ||
                                   record.status == QLatin1String("skipped"))) {
            WriteError(record.status + QStringLiteral(": ") +
                       (record.escaped ? record.source : Shown(record.source)) +
                       QStringLiteral(": ") + OneLine(record.note));
        }
    }

    void Summary(bool dryRun) {
        if (mOptions.json && !mConsole.Closed())
            mConsole.Line(JsonLine(SummaryObject(mTally, dryRun)));
        if (!mOptions.quiet) mConsole.Note(SummaryText(mTally, dryRun));
    }

    const Tally& Counts() const { return mTally; }

private:
    const CliOptions& mOptions;
    const Inputs& mInputs;
    Console& mConsole;
    const bool mStdoutIsTerminal;
    size_t mNextProblem = 0;
    Tally mTally;
};

// Where each input's copy goes, worked out when asked: a long list keeps only its paths.
// With --keep-folders and -o, a file found in a folder argument keeps its path below it.
class Namer {
public:
    Namer(const CliOptions& options, const Inputs& inputs)
        : mInputs(inputs),
          mNaming(options.keepNames ? OutputNaming::SourceName : OutputNaming::Reduced),
          mOutput(options.outputFolder),
          mKeepFolders(options.keepFolders && !options.outputFolder.isEmpty()),
          mBase(QDir::currentPath()) {}

    int Count() const { return static_cast<int>(mInputs.files.size()); }

    TargetName Name(int i) const {
        TargetName name = NameTarget(mInputs.files[i], mNaming, mOutput, mBase);
        const int origin = mInputs.origins[static_cast<size_t>(i)];
        if (!mKeepFolders || origin < 0) return name;
        const QChar separator = fs::Separator();
        const QString& folder = mInputs.folders[origin];
        const qsizetype start = folder.endsWith(separator) ? folder.size() : folder.size() + 1;
        const QString relative = name.shown.mid(start);
        const qsizetype last = relative.lastIndexOf(separator);
        const QString targetFolder = last < 0 ? mOutput : TargetPath(mOutput, relative.left(last));
        name.targetShown = TargetPath(targetFolder, FileNameFromPath(name.target));
        name.target = AbsolutePath(name.targetShown, mBase);
        return name;
    }

    bool KeepsFolders(int i) const {
        return mKeepFolders && mInputs.origins[static_cast<size_t>(i)] >= 0;
    }

private:
    const Inputs& mInputs;
    const OutputNaming mNaming;
    const QString mOutput;
    const bool mKeepFolders;
    const QString mBase;  // the current folder: this program never changes it
};

// Shows the shared run on the console: the progress line as files start, a record per file
// as the run tells them (in input order).
class RunView {
public:
    RunView(const CliOptions& options, const Namer& names, ReductionJob& job, Records& records,
            Console& console)
        : mOptions(options), mNames(names), mRecords(records), mConsole(console) {
        QObject::connect(&job, &ReductionJob::FileStarted, &job,
                         [this](const FileStart& start) { Started(start); });
        QObject::connect(&job, &ReductionJob::FileDone, &job,
                         [this](const FileOutcome& outcome) { Done(outcome); });
        if (options.verbose) {
            QObject::connect(
                &job, &ReductionJob::SoxStarted, &job, [this](int, const QStringList& command) {
                    mConsole.Note(QStringLiteral("quenlyte-cli: ") + CommandText(command));
                });
        }
    }

    // After a stop: the files whose SoX was ended by it.
    void Interrupted() {
        std::vector<int> running;
        for (auto it = mRunning.constBegin(); it != mRunning.constEnd(); ++it)
            running.push_back(it.key());
        std::sort(running.begin(), running.end());
        for (const int index : running) {
            if (index >= mNext) WriteInterrupted(index);
        }
    }

private:
    void Started(const FileStart& start) {
        mLastStarted = start.index;
        mRunning.insert(start.index, start.sizeBefore);
        ShowProgress();
    }

    void Done(const FileOutcome& outcome) {
        // A gap is left only by a stop: the files in it were ended by it.
        for (int i = mNext; i < outcome.index; ++i) {
            if (mRunning.contains(i)) WriteInterrupted(i);
        }
        mNext = outcome.index + 1;
        mRunning.remove(outcome.index);
        mRecords.ProblemsBefore(outcome.index);
        const TargetName name = mNames.Name(outcome.index);
        Record record;
        record.source = name.shown;
        record.before = outcome.sizeBefore;
        record.mix = outcome.mix;
        switch (outcome.verdict) {
            case Verdict::Reduced:
                record.status = record.verdict = QStringLiteral("reduced");
                record.note = outcome.note;
                break;
            case Verdict::Warning:
                record.status = record.verdict = QStringLiteral("warning");
                record.note = outcome.reason;
                if (!outcome.note.isEmpty()) record.note += QStringLiteral("; ") + outcome.note;
                break;
            case Verdict::Failed:
                record.status = record.verdict = QStringLiteral("failed");
                record.note =
                    outcome.reason.isEmpty() ? QStringLiteral("SoX wrote no copy") : outcome.reason;
                break;
        }
        if (outcome.verdict != Verdict::Failed) {
            record.after = outcome.sizeAfter;
            record.target = name.targetShown;
        }
        mRecords.Write(record);
        ++mDone;
        ShowProgress();
    }

    void WriteInterrupted(int index) {
        mRecords.ProblemsBefore(index);
        Record record;
        record.status = QStringLiteral("interrupted");
        record.source = mNames.Name(index).shown;
        record.before = mRunning.value(index, -1);
        record.note = QStringLiteral("the run was stopped before this file was done");
        mRecords.Write(record);
        mRunning.remove(index);
        mNext = std::max(mNext, index + 1);
    }

    void ShowProgress() {
        if (mOptions.quiet || mLastStarted < 0) return;
        mConsole.Progress(mDone, mNames.Count(), FileNameFromPath(mNames.Name(mLastStarted).shown));
    }

    const CliOptions& mOptions;
    const Namer& mNames;
    Records& mRecords;
    Console& mConsole;
    QHash<int, qint64> mRunning;  // files started and not yet done, with their sizes
    int mNext = 0;                // the next file whose record is due
    int mDone = 0;
    int mLastStarted = -1;
};

// -n: what would be written where; nothing is written, SoX is not prepared.
void DryRun(const Namer& names, const TargetRules& rules, Records& records) {
    for (int i = 0; i < names.Count(); ++i) {
        records.ProblemsBefore(i);
        const TargetName name = names.Name(i);
        const TargetDecision& decision = rules.Decisions().at(i);
        QString refusal = decision.Reason();
        if (refusal.isEmpty()) refusal = PlanReduction(name.source, name.target).refusal;
        Record record;
        record.source = name.shown;
        record.before = fs::FileLength(name.source);
        if (!refusal.isEmpty()) {
            record.status = QStringLiteral("failed");
            record.note = refusal;
        } else {
            record.status = QStringLiteral("would reduce");
            record.target = name.targetShown;
            if (decision.replacesOwnSource) record.note = QStringLiteral("replaces its source");
            if (decision.replacesOther) record.note = QStringLiteral("replaces an existing file");
        }
        records.Write(record);
    }
    records.ProblemsBefore(names.Count());
}

// The jobs the system allows: each needs open files and memory. Says why when fewer.
int AllowedJobs(int asked, QString& why) {
    int allowed = asked;
#ifndef Q_OS_WIN
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const long long files = static_cast<long long>(limit.rlim_cur);
        const int byFiles =
            static_cast<int>(std::max<long long>(1, (files - kFilesKept) / kFilesPerJob));
        if (byFiles < allowed) {
            allowed = byFiles;
            why = QStringLiteral("the open-file limit is ") + QString::number(files) +
                  QStringLiteral(" (ulimit -n) and each job needs about ") +
                  QString::number(kFilesPerJob);
        }
    }
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            if (!line.startsWith("MemAvailable:")) continue;
            const qint64 available = line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
            const int byMemory = static_cast<int>(std::max<qint64>(1, available / kBytesPerJob));
            if (available > 0 && byMemory < allowed) {
                allowed = byMemory;
                why = QStringLiteral("the memory available is ") + SizeText(available) +
                      QStringLiteral(" and each job needs about ") + SizeText(kBytesPerJob);
            }
        }
    }
#endif
    return allowed;
}

}  // namespace

namespace {
// Runs work on a thread of its own and waits for it. Reading a long list and looking at
// every input is a burst of work; the scheduler holds such a burst against the thread that
// did it for a long while, and this thread goes on to start every SoX, which must happen at
// once when a SoX ends. What the work throws is thrown here.
template <typename Work>
void RunAside(Work&& work) {
    std::exception_ptr failure;
    std::thread aside([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    aside.join();
    if (failure) std::rethrow_exception(failure);
}
}  // namespace

RunEnd RunCommandLine(const CliOptions& options, const Environment& environment,
                      bool pipeSignalWasIgnored) {
    StderrDialogs dialogs;
    QStringList paths = options.paths;
    RawNames raw = options.rawPaths;
    Inputs inputs;
    QString listError;
    RunAside([&] {
        if (!options.filesFrom.isEmpty() &&
            !ReadPathList(options.filesFrom, options.nulSeparated, paths, raw, listError)) {
            return;
        }
        inputs = ExpandInputs(paths, raw, dialogs);
    });
    if (!listError.isEmpty()) {
        WriteError(listError);
        return {2, 0};
    }
    paths.clear();
    const Namer names(options, inputs);
    TargetPolicy policy;
    policy.replaceOtherFiles = options.overwrite;
    policy.replaceOwnSources = options.replaceOriginals;
    // Each path is made from the input when it is needed: a long list keeps its paths once.
    const auto sourceOf = [&names](int row) { return names.Name(row).source; };
    TargetRules rules(
        sourceOf, [&names](int row) { return names.Name(row).target; }, policy);
    rules.Reserve(names.Count());
    RunAside([&] {
        for (int i = 0; i < names.Count(); ++i) rules.AddRow();
        rules.Decide();
    });
    Console console(!options.quiet && isatty(fileno(stderr)) != 0);
    Records records(options, inputs, console);
    const auto ended = [&](int status) -> RunEnd {
        if (console.Closed()) {
            if (pipeSignalWasIgnored) {
                WriteError(QStringLiteral("standard output was closed"));
                return {1, 0};
            }
            return {128 + SIGPIPE, SIGPIPE};
        }
        if (!console.Finish()) {
            WriteError(QStringLiteral("cannot write the output"));
            return {1, 0};
        }
        return {status, 0};
    };
    if (options.dryRun) {
        DryRun(names, rules, records);
        records.Summary(true);
        return ended(records.Counts().AllGood() ? 0 : 1);
    }
    if (names.Count() == 0) {
        records.ProblemsBefore(0);
        records.Summary(false);
        return ended(records.Counts().AllGood() ? 0 : 1);
    }
    // Copies kept in subfolders of the output folder: the folders are made as needed.
    if (options.keepFolders && !options.outputFolder.isEmpty()) {
        for (int i = 0; i < names.Count(); ++i) {
            if (names.KeepsFolders(i) && rules.Decisions()[static_cast<size_t>(i)].save)
                QDir().mkpath(fs::FolderOf(rules.Target(i)));
        }
    }

    QString lowered;
    const int jobs = AllowedJobs(options.jobs, lowered);
    if (jobs < options.jobs && options.jobsGiven) {
        WriteError(QStringLiteral("-j %1 lowered to %2: ").arg(options.jobs).arg(jobs) + lowered);
    }

    // From here on temporary files exist: a termination signal (Ctrl+C, SIGTERM, SIGHUP)
    // stops the run, which cleans them up before the end.
    TerminationSignals termination;
    PreparedTool tool;
    try {
        tool = PrepareTool(environment);
    } catch (const PlatformError& error) {
        WriteError(QStringLiteral("cannot prepare SoX: ") + error.Description());
        return {1, 0};
    }
    SystemRandom random;
    ReductionJob job(SourceList(names.Count(), sourceOf), jobs, &rules, tool, QString(), random);
    job.SetMix(options.mix);
    RunView view(options, names, job, records, console);
    int signal = 0;
    QEventLoop loop;
    const auto stop = [&](int number) {
        if (signal == 0) signal = number;
        job.Stop();
    };
    QObject::connect(&termination, &TerminationSignals::Received, &job, stop);
    // A closed standard output stops the run as SIGPIPE would, once the record is told.
    QObject::connect(&job, &ReductionJob::FileDone, &job, [&] {
        if (console.Closed() && signal == 0) {
            signal = SIGPIPE;
            QMetaObject::invokeMethod(
                &job, [&] { job.Stop(); }, Qt::QueuedConnection);
        }
    });
    // The tool goes before the copies are synced: its files are then never written to disk.
    QObject::connect(&job, &ReductionJob::SoxDone, &job, [&tool] { RemoveTool(tool); });
    QObject::connect(&job, &ReductionJob::Ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    job.Start();
    loop.exec();
    console.ClearProgress();
    if (signal != 0) {
        view.Interrupted();
        if (signal != SIGPIPE) {
            console.Finish();
            WriteError(QStringLiteral("stopped by a signal; copies not yet finished were deleted"));
            return {128 + signal, signal};
        }
        return ended(1);
    }
    records.ProblemsBefore(names.Count());
    if (!job.SyncError().isEmpty()) {
        WriteError(QStringLiteral("the copies may not be on disk: ") + job.SyncError());
        ended(1);
        return {1, 0};
    }
    records.Summary(false);
    return ended(records.Counts().AllGood() ? 0 : 1);
}

}  // namespace quenlyte::cli
