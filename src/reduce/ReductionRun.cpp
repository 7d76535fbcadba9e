#include "reduce/ReductionRun.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "platform/PlatformError.h"
#include "reduce/FileSize.h"
#include "reduce/ReductionJob.h"
#include "reduce/WorkFolder.h"

namespace quenlyte {

const QString ReductionRun::kLocation = Form1Location() + QStringLiteral("PushButton2_Click ");

ReductionRun::ReductionRun(Services& services, FileListModel& files, IProgressView& bar,
                           PointerState& pointer, IReductionHost& host)
    : mServices(services), mFiles(files), mBar(bar), mPointer(pointer), mHost(host) {}

ReductionRun::~ReductionRun() = default;

void ReductionRun::PushButton2_Click() {
    if (mBusy) return;  // [100]
    mBusy = true;       // [102]
    mTrap = std::make_unique<ErrorTrap>(mServices.dialogs, kLocation);
    ErrorTrap& trap = *mTrap;

    // The run works on the entries as they stand now; each row keeps its source.
    const QStringList sources = mFiles.Texts();
    if (!trap.TestOrTrue(104, [&] { return !sources.isEmpty(); })) {
        trap.Step(196, [&] {
            mServices.dialogs.MessageBox(QStringLiteral("No files added."), style::kOkOnly,
                                         ApplicationTitle());
        });
        mTrap.reset();
        mBusy = false;  // [198]
        return;
    }
    mFiles.SetLocked(true);
    trap.Step(106, [&] { mHost.Results().Clear(); });
    trap.Step(108, [&] {
        mHost.Results().mColFiles.clear();
        mPointer.Set(PointerState::kBusy);
    });

    // [110] to [128]: this program's work folder, and the carried tool written out ready to
    // start (below the cache folder where the temporary folder may not run programs). A
    // failure is reported once; the files of the run then fail with the reason.
    QString work;
    QString toolError;
    mTool = PreparedTool();
    trap.Step(110, [&] {
        try {
            work = PrepareWorkFolder(mServices.environment.TempFolder());
        } catch (const PlatformError& error) {
            toolError = error.Description();
            throw;
        }
    });
    if (!work.isEmpty()) {
        trap.Step(114, [&] {
            try {
                mTool = PrepareToolIn(work, mServices.environment.CacheFolder());
            } catch (const PlatformError& error) {
                toolError = error.Description();
                throw;
            }
        });
    }
    PreparedTool tool = mTool;
    if (tool.program.isEmpty()) tool.workFolder = work;

    mCount = static_cast<int>(sources.size());
    trap.Step(128, [&] {
        mJob =
            std::make_unique<ReductionJob>(sources, 1, nullptr, tool, toolError, mServices.random);
        mJob->SetWaitBar(&mBar);
        QObject::connect(mJob.get(), &ReductionJob::FileStarted, mJob.get(),
                         [this](const FileStart& start) { Started(start); });
        QObject::connect(mJob.get(), &ReductionJob::FileDone, mJob.get(),
                         [this](const FileOutcome& outcome) { Done(outcome); });
        QObject::connect(mJob.get(), &ReductionJob::Ended, mJob.get(), [this] { Ended(); });
        mJob->Start();
    });
    if (!mJob) Ended();
}

void ReductionRun::Started(const FileStart& start) {
    ErrorTrap& trap = *mTrap;
    const int i = start.index;
    trap.Step(134, [&] { mBar.SetValue((i + 1.0) / mCount * 100); });
    trap.Step(136, [&] {
        mBar.SetText(QStringLiteral("Processing: ") + FileNameFromPath(start.source));
    });
    // [138]: the window's events run between files, as the run goes on from the event loop.
    trap.Step(140, [&] { mPointer.Set(PointerState::kBusy); });
    mRow = -1;
    trap.Step(142, [&] { mRow = mHost.Results().AddRow(start.source); });
    trap.Step(144, [&] { mHost.Results().SetSizeBefore(mRow, FormatFileSize(start.sizeBefore)); });
    // [146] to [164]: the job drew the temporary name.
    trap.Step(166, [&] { mHost.Results().mColFiles.append(start.output); });
    // [168], [170]: the job starts SoX and waits for it.
}

void ReductionRun::Done(const FileOutcome& outcome) {
    ErrorTrap& trap = *mTrap;
    ResultRecord& results = mHost.Results();
    if (outcome.verdict != Verdict::Failed) {  // [172]
        trap.Step(174, [&] {
            results.SetReduced(mRow, outcome.verdict, outcome.sizeAfter, outcome.reason,
                               outcome.note, outcome.sourceState);
        });
    } else {
        trap.Step(176, [&] { results.SetFailed(mRow, outcome.reason); });
    }
}

void ReductionRun::Ended() {
    ErrorTrap& trap = *mTrap;
    const bool abandoned = mJob && mJob->Stopped();
    trap.Step(180, [&] { RemoveTool(mTool); });
    if (abandoned) {
        for (const QString& output : mHost.Results().mColFiles) DeleteTempFile(output);
    } else {
        trap.Step(186, [&] { mPointer.Set(PointerState::kDefault); });
        trap.Step(188, [&] { mBar.SetValue(0); });
        trap.Step(190, [&] { mBar.SetText(QStringLiteral("Progress Bar")); });
        trap.Step(192, [&] { mHost.ShowResultsAndHideMain(); });
    }
    // The job is in the middle of telling its end; it goes once that is over.
    if (mJob) mJob.release()->deleteLater();
    mFiles.SetLocked(false);
    mBusy = false;  // [198]
    mTrap.reset();
}

void ReductionRun::Abandon() {
    if (mBusy && mJob) mJob->Stop();
}

}  // namespace quenlyte
