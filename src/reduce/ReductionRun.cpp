#include "reduce/ReductionRun.h"

#include <QProcessEnvironment>
#include <algorithm>

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/SharedRoutines.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileReduction.h"
#include "reduce/FileSize.h"
#include "reduce/ProcessRunner.h"
#include "reduce/WorkFolder.h"

namespace quenlyte {

const QString ReductionRun::kLocation =
    QStringLiteral("in Tolvane2021/08/31.Form1.PushButton2_Click ");

namespace {
constexpr int kNoWindow = 0;

QString JoinPath(const QString& folder, const QString& name) {
    return folder + fs::Separator() + name;
}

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
        path = JoinPath(folder, name);
    } while (PathExists(path));
    return path;
}

ReductionRun::ReductionRun(Services& services, FileListModel& files, IProgressView& bar,
                           PointerState& pointer, IReductionHost& host)
    : mServices(services), mFiles(files), mBar(bar), mPointer(pointer), mHost(host) {}

void ReductionRun::PushButton2_Click() {
    if (mBusy) return;  // [100]
    mBusy = true;       // [102]
    mAbandoned = false;
    mFiles.SetLocked(true);
    struct BusyReset {
        bool& busy;
        FileListModel& files;
        ~BusyReset() {
            busy = false;  // [198]
            files.SetLocked(false);
        }
    } busyReset{mBusy, mFiles};

    ErrorTrap trap(mServices.dialogs, kLocation);
    // The run works on the entries as they stand now; each row keeps its source.
    const QStringList sources = mFiles.Texts();
    if (trap.Test(104, [&] { return !sources.isEmpty(); })) {
        ReduceList(trap, sources);
    } else {
        trap.Step(196, [&] {
            mServices.dialogs.MessageBox(QStringLiteral("No files added."), style::kOkOnly,
                                         ApplicationTitle());
        });
    }
}

void ReductionRun::ReduceList(ErrorTrap& trap, const QStringList& sources) {
    trap.Step(106, [&] { mHost.Results().Clear(); });
    trap.Step(108, [&] { mHost.Results().mColFiles.clear(); });
    trap.Step(108, [&] { mPointer.Set(PointerState::kBusy); });

    // [110] to [128]: this program's work folder, and the carried tool written out ready to
    // start (below the cache folder where the temporary folder may not run programs). A
    // failure is reported once; the files of the run then fail with the reason.
    QString work;
    QString workError;
    PreparedTool tool;
    trap.Step(110, [&] {
        try {
            work = PrepareWorkFolder(mServices.environment.TempFolder());
        } catch (const PlatformError& error) {
            workError = error.Description();
            throw;
        }
    });
    if (!work.isEmpty()) {
        trap.Step(114, [&] {
            try {
                tool = PrepareToolIn(work, mServices.environment.CacheFolder());
            } catch (const PlatformError& error) {
                workError = error.Description();
                throw;
            }
        });
    }

    QString program;
    QProcessEnvironment environment;
    trap.Step(128, [&] {
        program = tool.program;
        environment = tool.environment;
    });

    const int count = sources.size();
    for (int i = 0; i < count && !mAbandoned; ++i) {
        const QString& source = sources.at(i);
        trap.Step(134, [&] { mBar.SetValue((i + 1.0) / count * 100); });
        trap.Step(136,
                  [&] { mBar.SetText(QStringLiteral("Processing: ") + FileNameFromPath(source)); });
        trap.Step(138, [&] { PumpEvents(); });
        trap.Step(140, [&] { mPointer.Set(PointerState::kBusy); });
        int row = -1;
        trap.Step(142, [&] { row = mHost.Results().AddRow(source); });
        trap.Step(144,
                  [&] { mHost.Results().SetSizeBefore(row, FormatFileSize(FileSize2(source))); });
        QString extension;
        trap.Step(146, [&] { extension = ExtensionOf(source); });
        QString output;
        trap.Step(150, [&] {
            if (!work.isEmpty()) output = DrawOutputPath(work, extension, mServices.random);
        });
        trap.Step(166, [&] { mHost.Results().mColFiles.append(output); });
        ReductionJob job;
        trap.Step(168, [&] { job = PlanReduction(source, output); });
        RunOutcome outcome;
        trap.Step(170, [&] {
            if (program.isEmpty()) {
                outcome.errorLine = workError;
                return;
            }
            if (!job.refusal.isEmpty()) return;
            RunRequest request;
            request.program = program;
            request.arguments = job.arguments;
            request.environment = environment;
            request.windowStyle = kNoWindow;
            request.bar = &mBar;
            request.text = mBar.Text();
            request.value = RoundHalfEven(mBar.Value());
            request.count = count;
            request.stop = &mAbandoned;
            outcome = RunAndWait(request);
        });
        ReductionResult result;
        if (trap.Test(172, [&] {
                result = JudgeReduction(job, outcome);
                return result.verdict != Verdict::Failed;
            })) {
            trap.Step(174, [&] {
                mHost.Results().SetSizeAfter(row, FormatFileSize(FileSize2(output)));
                if (result.verdict == Verdict::Warning)
                    mHost.Results().SetWarning(row, result.reason);
            });
        } else {
            trap.Step(176, [&] { mHost.Results().SetFailed(row, result.reason); });
        }
    }

    trap.Step(180, [&] { RemoveTool(tool); });
    if (mAbandoned) {
        for (const QString& output : mHost.Results().mColFiles) DeleteTempFile(output);
        return;
    }
    trap.Step(186, [&] { mPointer.Set(PointerState::kDefault); });
    trap.Step(188, [&] { mBar.SetValue(0); });
    trap.Step(190, [&] { mBar.SetText(QStringLiteral("Progress Bar")); });
    trap.Step(192, [&] { mHost.ShowResultsAndHideMain(); });
}

}  // namespace quenlyte
