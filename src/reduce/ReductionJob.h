#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "reduce/CarriedTool.h"
#include "reduce/FaithfulCopy.h"
#include "reduce/FileReduction.h"
#include "reduce/TargetRules.h"

namespace quenlyte {

class IProgressView;
class IRandom;
class RunAndWait;

// A file the run takes up: its SoX is about to start (or it is judged without one).
struct FileStart {
    int index = -1;
    QString source;
    qint64 sizeBefore = -1;  // -1 when the source cannot be opened
    QString output;          // its temporary copy in the work folder ("" without one)
};

// What became of one file.
struct FileOutcome {
    int index = -1;
    Verdict verdict = Verdict::Failed;
    // For Failed, why; for Warning, what was wrong with the source.
    QString reason;
    qint64 sizeBefore = -1;
    qint64 sizeAfter = -1;
    // Where the copy is now: in the work folder, or at its target; "" for a failed file.
    QString copy;
    // The source as it was when SoX read it: a copy replaces its source only while the
    // source is still so.
    fs::FileState sourceState;
    // What a person should know of the copy (how its channels were mixed, attributes a
    // saved copy could not carry), or "".
    QString note;
    // How the channels were made one: "mix", "left", "right", "channel N", "identical",
    // "mono"; "" for a failed file.
    QString mix;
};

// The sources of a run, by number: a list as it is, or, for a long list, a function that
// makes each path when it is needed (safe to call from the run's thread).
struct SourceList {
    SourceList(const QStringList& paths)  // NOLINT: a list stands for itself
        : count(static_cast<int>(paths.size())),
          at([paths](int index) { return paths.at(index); }) {}
    SourceList(int count, std::function<QString(int)> at) : count(count), at(std::move(at)) {}
    int count = 0;
    std::function<QString(int)> at;
};

// The reduction run, the same for the window and the command line: every source is
// planned, handed to SoX (up to `jobs` at once, through the carried tool), its copy judged
// in one place, and put where the target rules say: left in the work folder (no rules: the
// window saves later), or saved at its target by the rules (the command line). The run is driven by
// the event loop: Start returns at once and the owner learns of each file's start, each file's
// outcome (in input order) and the end through the signals. Stop ends it at once: SoX is killed,
// copies being written to their targets are finished (a target is replaced whole or not at all),
// every unfinished temporary copy is deleted, the outcomes that are known are reported, then Ended.
class ReductionJob : public QObject {
    Q_OBJECT
public:
    // The tool is prepared by the owner; when it could not be, toolError says why and every
    // file fails with it. rules, when given, holds a decided row per source, in order: a
    // source the rules refuse is not reduced, every other copy is saved through them (from
    // copying threads, while SoX goes on) and their sync is done before the end. Without
    // rules the copies stay in the work folder.
    ReductionJob(SourceList sources, int jobs, TargetRules* rules, const PreparedTool& tool,
                 const QString& toolError, IRandom& random, QObject* parent = nullptr);
    ~ReductionJob() override;

    // A bar that shows the wait for each SoX (the window's): "Please wait.. N" after five
    // seconds, from the bar's caption and value when the file's SoX starts.
    void SetWaitBar(IProgressView* bar) { mBar = bar; }

    int Count() const { return mSources.count; }
    // Why the saved copies may not all be on disk (the rules' final sync failed), or "".
    const QString& SyncError() const { return mSyncError; }

    // How a copy is judged: JudgeReduction; tests put a judge that fails in its place.
    using Judgement = std::function<ReductionResult(const FilePlan&, const RunOutcome&)>;
    void SetJudge(Judgement judge) { mJudge = std::move(judge); }

    // How the owner asks the channels to be made one: "auto" (the faithful-copy choice),
    // "average", "left", "right" or a channel number from 1. Set before Start.
    void SetMix(const QString& mix) { mMix = mix; }
    const QString& Mix() const { return mMix; }

    void Start();
    void Stop();
    bool Running() const { return mStarted && !mEnded; }
    bool Stopped() const { return mStopped; }

signals:
    void FileStarted(const quenlyte::FileStart& start);
    // SoX starts for a file: the program and the arguments it runs with.
    void SoxStarted(int index, const QStringList& command);
    void FileDone(const quenlyte::FileOutcome& outcome);
    // No SoX runs any more and none will start: the program may be removed. Told just
    // before the copies are put on disk, so that its files need not be written there too.
    void SoxDone();
    // Every file is done, or the run was stopped.
    void Ended();

private:
    struct FileRun;
    struct WorkTask;

    void Advance();
    void AdvanceLater();
    bool Step();
    void PlanAhead();
    bool MayStart() const;
    void Launch();
    void DropCopies();
    void Looked(int index, WorkTask& task);
    void StartSox(int index, const FaithfulPlan* plan);
    void SoxEnded(int index, const RunOutcome& outcome);
    void WriteCopy(int index, const RunOutcome& outcome);
    void Written(int index, WorkTask& task);
    void Fail(int index, const QString& reason);
    FileRun* Find(int index);
    std::unique_ptr<FileRun> Take(int index);
    void DropOutput(const QString& output);
    // Sends copies on to the disk while the run goes on (see mWriteback).
    void SendCopiesToDisk();
    // Whether the file's short work stays on this thread (see kInlineBytes).
    bool Small(int index) const;
    // The look at a planned file's samples (it takes the plan's walk of the chunks), as work.
    static std::function<void(WorkTask&)> LookWork(const FilePlan& plan);
    // Runs a file's work; what it throws becomes the task's failure.
    static void RunGuarded(const std::function<void(WorkTask&)>& work, WorkTask& task);
    // Runs a file's work on a worker, or on this thread when here is set; done follows on
    // this thread with its result (what the work threw is its failure).
    void StartWork(int index, std::function<void(WorkTask&)> work,
                   std::function<void(int, WorkTask&)> done, bool here = false);
    void Judge(int index, const FilePlan& plan, const RunOutcome& outcome);
    void Place(int index, const QString& copy);
    void CopyEnded(int index);
    void Saved(int index, const SaveOutcome& saved);
    void Finish(int index, Verdict verdict, const QString& reason);
    void End();
    void ReportFinished();

    const SourceList mSources;
    const int mJobs;
    const bool mInline;  // small files' short work stays on this thread (see kInlineBytes)
    TargetRules* const mRules;
    const PreparedTool mTool;
    const QString mToolError;
    IRandom& mRandom;
    IProgressView* mBar = nullptr;
    QString mSyncError;
    Judgement mJudge = JudgeReduction;
    QString mMix = QStringLiteral("auto");

    // The outcome of every file taken up and not yet reported (a long list keeps no more).
    std::unordered_map<int, FileOutcome> mOutcomes;
    std::vector<bool> mDone;
    std::deque<std::unique_ptr<FileRun>> mPlanned;  // SoX not started yet, in order
    std::vector<std::unique_ptr<FileRun>> mRunning;
    QSet<QString> mOutputs;  // temporary copies named and not yet given up
    struct CopyTask;
    // Copies being written to their targets by the copying threads, by file.
    QHash<int, std::shared_ptr<CopyTask>> mCopies;
    int mNext = 0;      // the next file to plan
    int mReported = 0;  // files reported, in input order
    bool mStarted = false;
    bool mStopped = false;
    bool mEnded = false;
    bool mAdvancing = false;
    bool mAgain = false;
    bool mAdvanceQueued = false;
    // While SoX writes copies whose sync waits for the end, what they hold so far is sent
    // to the disk now and then, as are the copies saved since, by a copying thread: the
    // sync at the end has little left to wait for.
    QTimer mWriteback;
    QStringList mSavedUnsent;
    int mWritebackTicks = 0;
    QThreadPool mWorkers;  // looks at sources and writes copies
    QThreadPool mCopying;  // saves copies at their targets; last, so its threads finish
                           // before the rest goes
};

// A temporary output path in folder that names nothing yet: "rtanek", eight digits from
// 1 to 9 drawn from random, then "." and the extension (nothing when it is empty).
QString DrawOutputPath(const QString& folder, const QString& extension, IRandom& random);

}  // namespace quenlyte
