#include "reduce/ReductionJob.h"

#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/ProgressView.h"
#include "base/SharedRoutines.h"
#include "platform/FilePlacement.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "reduce/FaithfulCopy.h"
#include "reduce/FileSize.h"
#include "reduce/ProcessRunner.h"

namespace quenlyte {

namespace {
// SoX starts without a window of its own.
constexpr int kNoWindow = 0;
// Copies waiting for the disk (each is synced to it) may pile up to this many per job before
// no new SoX starts; the copying threads are as many as the jobs.
constexpr int kCopiesPerJob = 4;
// How often copies are sent on to the disk while the run goes on: saved copies every
// kSavedWritebackTicks ticks, and copies SoX is still writing on every tick once they are
// long enough. Sending a copy of a few pages while SoX writes it only writes those pages twice.
constexpr int kWritebackMilliseconds = 25;
constexpr int kSavedWritebackTicks = 4;
constexpr qint64 kWritebackFromBytes = 4 * 1024 * 1024;
// When as many SoX run as there are cores, a source this small is looked at, and its copy
// saved, on the run's own thread: no core is free for other threads to gain by, and handing
// such short work over and back costs more than the work.
constexpr qint64 kInlineBytes = 1024 * 1024;
}  // namespace

QString DrawOutputPath(const QString& folder, const QString& extension, IRandom& random) {
    QString path;
    do {
        QString name = QStringLiteral("rtanek");
        for (int i = 0; i < 8; ++i) {
            const int digit = std::clamp(static_cast<int>(random.Uniform() * 9) + 1, 1, 9);
            name += QString::number(digit);
        }
        if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
        path = fs::Join(folder, name);
    } while (PathExists(path));
    return path;
}

// One file taken up: planned, its samples looked at, SoX run when the plan needs it, its
// copy written and judged. The work that waits on the disk or reads every sample runs on a
// worker thread; the file keeps its place among the jobs throughout.
struct ReductionJob::FileRun {
    int index = -1;
    FilePlan plan;
    FaithfulPlan faithful;
    bool looked = false;  // the look at the samples is done: faithful holds the plan
    std::unique_ptr<RunAndWait> run;
    bool soxEnded = false;  // SoX ran and ended before the look was done
    RunOutcome soxOutcome;
    // A small file's look, done while it waited to start (see kInlineBytes).
    std::shared_ptr<WorkTask> lookedAhead;
    // Its SoX has ended: its job is free for the next file while its copy is finished.
    bool jobFreed = false;
};

// Work of one file done on a worker thread; its result is read on this thread once done.
struct ReductionJob::WorkTask {
    FaithfulPlan faithful;  // filled by the look at the source
    FaithfulResult result;  // filled by writing the copy
    QString failure;        // what broke, when the work threw
};

namespace {
QString MixText(const FaithfulPlan& plan) {
    if (!plan.faithful) return QStringLiteral("mix");
    switch (plan.look.choice) {
        case MixChoice::Mono:
            return QStringLiteral("mono");
        case MixChoice::Identical:
            return QStringLiteral("identical");
        case MixChoice::OneLive:
            return QStringLiteral("channel %1").arg(plan.look.liveChannel + 1);
        case MixChoice::AsToday:
        case MixChoice::Cancel:
        case MixChoice::Mix:
            break;
    }
    return QStringLiteral("mix");
}
}  // namespace

// One copy into its target, done by a copying thread; its result is read on this thread
// once the thread is done with it.
struct ReductionJob::CopyTask {
    QString copy;
    SaveOutcome saved;
    std::atomic<bool> finished{false};
};

ReductionJob::ReductionJob(SourceList sources, int jobs, TargetRules* rules,
                           const PreparedTool& tool, const QString& toolError, IRandom& random,
                           QObject* parent)
    : QObject(parent),
      mSources(std::move(sources)),
      mJobs(std::max(jobs, 1)),
      mInline(mJobs >= QThread::idealThreadCount()),
      mRules(rules),
      mTool(tool),
      mToolError(toolError),
      mRandom(random),
      mDone(static_cast<size_t>(mSources.count), false) {
    mCopying.setMaxThreadCount(mJobs);
    mWorkers.setMaxThreadCount(mJobs);
    mWriteback.setInterval(kWritebackMilliseconds);
    connect(&mWriteback, &QTimer::timeout, this, &ReductionJob::SendCopiesToDisk);
}

ReductionJob::~ReductionJob() {
    if (Running()) Stop();
}

void ReductionJob::Start() {
    if (mStarted) return;
    mStarted = true;
    if (mRules != nullptr && mRules->Policy().deferSync) mWriteback.start();
    AdvanceLater();
}

void ReductionJob::SendCopiesToDisk() {
    QStringList saved;
    if (++mWritebackTicks % kSavedWritebackTicks == 0) saved = std::exchange(mSavedUnsent, {});
    QStringList writing;
    for (const std::unique_ptr<FileRun>& file : mRunning) {
        if (file->run && !file->plan.output.isEmpty()) writing.append(file->plan.output);
    }
    if (saved.isEmpty() && writing.isEmpty()) return;
    // On a copying thread: sending pages to the disk may wait for room in its queue.
    mCopying.start([saved, writing] {
        for (const QString& copy : saved) fs::StartWriteback(copy);
        for (const QString& copy : writing) fs::StartWriteback(copy, kWritebackFromBytes);
    });
}

void ReductionJob::AdvanceLater() {
    if (mAdvanceQueued) return;
    mAdvanceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mAdvanceQueued = false;
            Advance();
        },
        Qt::QueuedConnection);
}

// The one place the run moves on. A signal's receiver may run events (a message box), in
// which more of the run ends; such a nested call only asks the outer one to go round again.
void ReductionJob::Advance() {
    if (mAdvancing) {
        mAgain = true;
        return;
    }
    mAdvancing = true;
    do {
        mAgain = false;
        if (mEnded || mStopped) break;
        // Finished files are told first, so a file's outcome comes before the next start.
        ReportFinished();
        PlanAhead();
        bool launched = false;
        while (MayStart()) {
            Launch();
            launched = true;
        }
        ReportFinished();
        if (!mStopped && mReported == Count()) {
            End();
            break;
        }
        // A file judged without SoX made room at once: plan and start the next.
        if (launched) mAgain = true;
    } while (mAgain);
    mAdvancing = false;
}

// Plans the next files while SoX works on others, up to one per job: each source is
// measured and looked at and its temporary name drawn, so a freed job starts the next
// SoX at once.
void ReductionJob::PlanAhead() {
    while (static_cast<int>(mPlanned.size()) < mJobs && mNext < Count() && !mStopped) {
        const int index = mNext++;
        const QString source = mSources.at(index);
        auto running = std::make_unique<FileRun>();
        running->index = index;
        FileOutcome& outcome = mOutcomes[index];
        outcome.index = index;
        const QString refusal =
            mRules != nullptr ? mRules->Decisions().at(index).Reason() : QString();
        if (!refusal.isEmpty()) {
            running->plan.source = source;
            running->plan.refusal = refusal;
        } else {
            outcome.sizeBefore = FileSize2(source);
            // What the copy stands for: the source as SoX is about to read it.
            outcome.sourceState = fs::StateOf(source);
            if (mRules != nullptr) mRules->SetReducedState(index, outcome.sourceState);
            QString output;
            if (!mTool.workFolder.isEmpty()) {
                do {
                    output = DrawOutputPath(mTool.workFolder, ExtensionOf(source), mRandom);
                } while (mOutputs.contains(output));
                mOutputs.insert(output);
            }
            running->plan = PlanReduction(source, output);
            // A small file is looked at now, while SoX works on others, so that it starts
            // the moment a job is free.
            if (Small(index) && !mTool.program.isEmpty()) {
                running->lookedAhead = std::make_shared<WorkTask>();
                RunGuarded(LookWork(running->plan), *running->lookedAhead);
            }
        }
        mPlanned.push_back(std::move(running));
    }
}

// Another SoX may start: a file is planned, a job and room for its copy are free, and the
// run was not stopped.
bool ReductionJob::MayStart() const {
    const auto freed =
        std::count_if(mRunning.begin(), mRunning.end(),
                      [](const std::unique_ptr<FileRun>& file) { return file->jobFreed; });
    const auto busy = static_cast<int>(mRunning.size()) - static_cast<int>(freed);
    return !mPlanned.empty() && busy < mJobs &&
           static_cast<int>(mCopies.size()) < kCopiesPerJob * mJobs && !mStopped;
}

// Takes up the first planned file: tells its start, then starts its SoX, or judges it at
// once when it cannot run.
void ReductionJob::Launch() {
    std::unique_ptr<FileRun> running = std::move(mPlanned.front());
    mPlanned.pop_front();
    const int index = running->index;
    const FilePlan& plan = running->plan;
    const bool runsSox = plan.refusal.isEmpty() && !mTool.program.isEmpty();
    emit FileStarted({index, plan.source, mOutcomes[index].sizeBefore, plan.output});
    if (mStopped) return;

    if (!runsSox) {
        RunOutcome notRun;
        notRun.errorLine = mToolError;
        Judge(index, plan, notRun);
        return;
    }
    FileRun* file = running.get();
    mRunning.push_back(std::move(running));
    // A small file was looked at while it was planned (see kInlineBytes).
    if (file->lookedAhead) {
        const std::shared_ptr<WorkTask> task = std::move(file->lookedAhead);
        Looked(index, *task);
        return;
    }
    // The look at the source reads every sample: a worker does it. Most sources with more
    // than one channel need SoX's mix, so SoX starts at once beside the look (another core)
    // and is stopped when the look finds it is not needed.
    FaithfulPlan early;
    early.source = file->plan.source;
    early.layout = file->plan.layout;
    if (IsFaithfulSource(early.layout) && early.layout.channels > 1) {
        early.faithful = true;
        early.samples = SoxSamples(early.layout);
        StartSox(index, &early);
        if (Find(index) != file) return;  // the copy could not be begun: the file failed
    }
    StartWork(index, LookWork(file->plan), [this](int at, WorkTask& task) { Looked(at, task); });
}

std::function<void(ReductionJob::WorkTask&)> ReductionJob::LookWork(const FilePlan& plan) {
    return [source = plan.source, layout = plan.layout](WorkTask& task) {
        task.faithful = PlanFaithfulCopy(source, layout);
    };
}

void ReductionJob::Looked(int index, WorkTask& task) {
    FileRun* file = Find(index);
    if (file == nullptr) return;
    if (!task.failure.isEmpty()) {
        Fail(index, QStringLiteral("the source could not be read: ") + task.failure);
        return;
    }
    file->faithful = std::move(task.faithful);
    file->looked = true;
    const QString notMixed = ChooseMix(file->faithful, mMix);
    if (!notMixed.isEmpty()) {
        Fail(index, notMixed);
        return;
    }
    mOutcomes[index].mix = MixText(file->faithful);
    const FaithfulPlan& faithful = file->faithful;
    if (faithful.faithful && !faithful.runSox) {
        // SoX started beside the look is not needed: stopped, its output thrown away.
        if (file->run) {
            // Its end is of no interest any more: a SoX still at work is killed at once (it
            // may be writing where the copy goes), and its waiter goes.
            disconnect(file->run.get(), nullptr, this, nullptr);
            file->run->Kill();
            file->run.release()->deleteLater();
        }
        WriteCopy(index, RunOutcome());  // written anew over whatever SoX began
        return;
    }
    if (faithful.faithful && file->soxEnded) {
        WriteCopy(index, file->soxOutcome);
        return;
    }
    if (file->run) return;  // SoX is at work; its end goes on with the file
    StartSox(index, faithful.faithful ? &faithful : nullptr);
}

// Starts SoX for the file: the faithful copy's mix (plan given), or (a source this program
// does not walk) SoX's own copy as before.
void ReductionJob::StartSox(int index, const FaithfulPlan* plan) {
    FileRun* file = Find(index);
    RunRequest request;
    request.program = mTool.program;
    request.arguments = file->plan.arguments;
    if (plan != nullptr) {
        const QString fault = PrepareFaithfulSox(*plan, file->plan.output, request);
        if (!fault.isEmpty()) {
            Fail(index, fault);
            return;
        }
    }
    request.environment = mTool.environment;
    request.windowStyle = kNoWindow;
    if (mBar != nullptr) {
        request.bar = mBar;
        request.text = mBar->Text();
        request.value = RoundHalfEven(mBar->Value());
        request.count = Count();
    }
    emit SoxStarted(index, QStringList{mTool.program} + request.arguments);
    if (mStopped || Find(index) != file) return;
    file->run = std::make_unique<RunAndWait>(request);
    connect(file->run.get(), &RunAndWait::Ended, this,
            [this, index](const RunOutcome& outcome) { SoxEnded(index, outcome); });
    if (!file->run->Start()) {
        const RunOutcome notStarted = file->run->Outcome();
        file->run.reset();
        SoxEnded(index, notStarted);
    }
}

// The faithful copy is written (and judged) by a worker: it reads and writes every sample.
void ReductionJob::WriteCopy(int index, const RunOutcome& outcome) {
    FileRun* file = Find(index);
    // A copy SoX wrote itself is judged by its header alone: at once, as a small file's is.
    const bool here = file->faithful.samples == CopySamples::SoxWav || Small(index);
    StartWork(
        index,
        [plan = file->faithful, outcome, output = file->plan.output](WorkTask& task) {
            task.result = FinishFaithfulCopy(plan, outcome, output);
        },
        [this](int at, WorkTask& task) { Written(at, task); }, here);
}

void ReductionJob::Written(int index, WorkTask& task) {
    std::unique_ptr<FileRun> file = Take(index);
    if (!file) return;
    if (!task.failure.isEmpty()) {
        DropOutput(file->plan.output);
        Finish(index, Verdict::Failed,
               QStringLiteral("the copy could not be made: ") + task.failure);
        Advance();
        return;
    }
    const FaithfulResult& result = task.result;
    FileOutcome& outcome = mOutcomes[index];
    outcome.note = result.note;
    if (result.verdict == Verdict::Failed) {
        mOutputs.remove(file->plan.output);
        Finish(index, Verdict::Failed, result.reason);
    } else {
        outcome.verdict = result.verdict;
        outcome.reason = result.reason;
        outcome.sizeAfter = result.sizeAfter;
        Place(index, file->plan.output);
    }
    Advance();
}

void ReductionJob::Fail(int index, const QString& reason) {
    std::unique_ptr<FileRun> file = Take(index);
    if (!file) return;
    if (!file->plan.output.isEmpty()) DropOutput(file->plan.output);
    Finish(index, Verdict::Failed, reason);
    Advance();
}

ReductionJob::FileRun* ReductionJob::Find(int index) {
    for (const std::unique_ptr<FileRun>& file : mRunning) {
        if (file->index == index) return file.get();
    }
    return nullptr;
}

std::unique_ptr<ReductionJob::FileRun> ReductionJob::Take(int index) {
    for (auto it = mRunning.begin(); it != mRunning.end(); ++it) {
        if ((*it)->index != index) continue;
        std::unique_ptr<FileRun> file = std::move(*it);
        mRunning.erase(it);
        return file;
    }
    return nullptr;
}

// A temporary copy is given up: deleted where it is still in the work folder, and no longer
// counted among the run's temporary files.
void ReductionJob::DropOutput(const QString& output) {
    DeleteTempFile(output);
    mOutputs.remove(output);
}

bool ReductionJob::Small(int index) const {
    const qint64 size = mOutcomes.at(index).sizeBefore;
    return mInline && size >= 0 && size <= kInlineBytes;
}

void ReductionJob::RunGuarded(const std::function<void(WorkTask&)>& work, WorkTask& task) {
    try {
        work(task);
    } catch (const std::exception& error) {
        task.failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        task.failure = QStringLiteral("an unexpected error");
    }
}

void ReductionJob::StartWork(int index, std::function<void(WorkTask&)> work,
                             std::function<void(int, WorkTask&)> done, bool here) {
    auto task = std::make_shared<WorkTask>();
    auto guarded = [task, work = std::move(work)] { RunGuarded(work, *task); };
    if (here) {
        guarded();
        done(index, *task);
        return;
    }
    QPointer<ReductionJob> job(this);
    mWorkers.start([job, index, task, guarded = std::move(guarded), done = std::move(done)] {
        guarded();
        QMetaObject::invokeMethod(
            job,
            [job, index, task, done] {
                if (job && !job->mStopped) done(index, *task);
            },
            Qt::QueuedConnection);
    });
}

void ReductionJob::SoxEnded(int index, const RunOutcome& outcome) {
    FileRun* file = Find(index);
    if (file == nullptr) return;
    // The waiter is in the middle of telling this; it goes once that is over.
    if (file->run) file->run.release()->deleteLater();
    if (!file->looked) {
        // SoX started beside the look and was quicker: the file goes on once it is looked at.
        file->soxEnded = true;
        file->soxOutcome = outcome;
        return;
    }
    if (file->faithful.faithful) {
        if (mJobs > 1) {
            // The next file's SoX starts first; this file's copy is finished after.
            file->jobFreed = true;
            Advance();
            if (mStopped || Find(index) == nullptr) return;
        }
        WriteCopy(index, outcome);
        return;
    }
    std::unique_ptr<FileRun> ended = Take(index);
    Judge(index, ended->plan, outcome);
    Advance();
}

// The one judgement of a copy. A judgement that fails for any reason fails the file: its
// copy is never taken unchecked.
void ReductionJob::Judge(int index, const FilePlan& plan, const RunOutcome& outcome) {
    ReductionResult result;
    try {
        result = mJudge(plan, outcome);
    } catch (...) {
        result = ReductionResult();
        result.reason =
            QStringLiteral("the copy could not be checked: ") + CurrentExceptionDescription();
        if (!plan.output.isEmpty()) DeleteTempFile(plan.output);
    }
    if (result.verdict == Verdict::Failed) {
        mOutputs.remove(plan.output);
        Finish(index, Verdict::Failed, result.reason);
        return;
    }
    FileOutcome& judged = mOutcomes[index];
    judged.verdict = result.verdict;
    judged.reason = result.reason;
    judged.sizeAfter = result.sizeAfter;
    Place(index, plan.output);
}

// Puts a judged copy where the rules say. Without rules it stays in the work folder.
// Otherwise the rules save it at its target (a new name taken atomically, or a file
// replaced whole, its attributes carried); that waits on the disk, so copying threads do it
// while SoX goes on with other files.
void ReductionJob::Place(int index, const QString& copy) {
    FileOutcome& outcome = mOutcomes[index];
    if (mRules == nullptr) {
        outcome.copy = copy;
        mOutputs.remove(copy);
        mDone[index] = true;
        return;
    }
    const TargetDecision& decision = mRules->Decisions().at(index);
    if (Small(index) && mRules->Policy().deferSync && !decision.replacesOwnSource &&
        !decision.replacesOther) {
        // A small copy that takes a new name, synced at the end: a rename, done here.
        const SaveOutcome saved = mRules->Save(index, copy, true);
        DropOutput(copy);
        Saved(index, saved);
        return;
    }
    auto task = std::make_shared<CopyTask>();
    task->copy = copy;
    mCopies.insert(index, task);
    TargetRules* rules = mRules;
    mCopying.start([this, rules, index, task] {
        // The copy in the work folder is given up: moved into place where it can be.
        task->saved = rules->Save(index, task->copy, true);
        task->finished = true;
        QMetaObject::invokeMethod(
            this, [this, index] { CopyEnded(index); }, Qt::QueuedConnection);
    });
}

void ReductionJob::CopyEnded(int index) {
    const auto found = mCopies.constFind(index);
    if (found == mCopies.constEnd()) return;  // dropped by a stop meanwhile
    const std::shared_ptr<CopyTask> task = *found;
    mCopies.erase(found);
    DropOutput(task->copy);
    Saved(index, task->saved);
    Advance();
}

void ReductionJob::Saved(int index, const SaveOutcome& saved) {
    if (!saved.saved) {
        Finish(index, Verdict::Failed, saved.reason);
        return;
    }
    mOutcomes[index].copy = mRules->Target(index);
    if (mWriteback.isActive()) mSavedUnsent.append(mOutcomes[index].copy);
    if (!saved.note.isEmpty()) {
        QString& note = mOutcomes[index].note;
        note = note.isEmpty() ? saved.note : note + QStringLiteral("; ") + saved.note;
    }
    mDone[index] = true;
}

// Every file is done (or the run stopped): the saved copies are put on disk before the end
// is told.
void ReductionJob::End() {
    mWriteback.stop();
    emit SoxDone();
    if (mRules != nullptr) mSyncError = mRules->Finish();
    mEnded = true;
    emit Ended();
}

void ReductionJob::Finish(int index, Verdict verdict, const QString& reason) {
    FileOutcome& outcome = mOutcomes[index];
    outcome.verdict = verdict;
    outcome.reason = reason;
    outcome.copy.clear();
    if (verdict == Verdict::Failed) outcome.sizeAfter = -1;
    mDone[index] = true;
}

// The outcomes of the finished files that follow the reported ones without a gap.
void ReductionJob::ReportFinished() {
    while (mReported < Count() && mDone[mReported] && !mStopped) {
        const int index = mReported++;
        const FileOutcome outcome = std::move(mOutcomes[index]);
        mOutcomes.erase(index);
        emit FileDone(outcome);
    }
}

// Copies not yet begun are dropped, those being written are waited for: a target is
// replaced whole or not at all.
void ReductionJob::DropCopies() {
    mCopying.clear();
    mCopying.waitForDone();
    const QHash<int, std::shared_ptr<CopyTask>> copies = std::exchange(mCopies, {});
    for (auto it = copies.constBegin(); it != copies.constEnd(); ++it) {
        const CopyTask& task = **it;
        if (task.finished) Saved(it.key(), task.saved);
        DropOutput(task.copy);
    }
}

void ReductionJob::Stop() {
    if (mEnded || mStopped) return;
    mStopped = true;
    for (const std::unique_ptr<FileRun>& running : mRunning) {
        if (running->run) running->run->Kill();
    }
    // Work begun on other threads is finished (nothing of it is taken); the rest is dropped.
    mWorkers.clear();
    mWorkers.waitForDone();
    mRunning.clear();
    mPlanned.clear();
    DropCopies();
    // Every temporary copy whose file is not finished.
    for (const QString& output : std::as_const(mOutputs)) DeleteTempFile(output);
    mOutputs.clear();
    // The files finished so far are told, in input order.
    for (int i = mReported; i < Count(); ++i) {
        if (!mDone[i]) continue;
        const FileOutcome outcome = std::move(mOutcomes[i]);
        mOutcomes.erase(i);
        emit FileDone(outcome);
    }
    mReported = Count();
    End();
}

}  // namespace quenlyte
