/*
 * Runs one program and reports how it ended. Start creates the Process, wires its error output
 * into a buffer capped at 256 KiB and its end into Finish, and with a bar starts a timer whose
 * passes drive the wait notice. Finish collects the last error output and hands it to
 * DecideOutcome before emitting Ended. The mRunning flag ties these together: Pass and Kill act
 * only while it is set, and Finish clears it so it runs once.
 */
#include "reduce/ProcessRunner.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/Process.h"

namespace quenlyte {

namespace {
// A pass every 100 ms, so the notice appears after 5 s and the bar moves every 15 s.
constexpr int kPassMilliseconds = 100;
constexpr int kPassesBeforeNotice = 50;
constexpr int kPassesPerMove = 150;
constexpr int kFullScale = 100;
// Error output kept per run; SoX prints a line or two, so this only guards against floods.
constexpr qsizetype kErrorOutputLimit = 256 * 1024;
}  // namespace

// std::nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

RunOutcome DecideOutcome(bool normalExit, int exitStatus, const QByteArray& errorOutput) {
    RunOutcome outcome;
    outcome.result = exitStatus;
    QString firstLine;
    QString failLine;
    // Scanning stops at the first " FAIL " line, so " WARN " lines after it are not collected.
    for (const QByteArray& raw : errorOutput.split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.isEmpty()) continue;
        if (firstLine.isEmpty()) firstLine = line;
        if (line.contains(QLatin1String(" WARN "))) outcome.warnings.append(line);
        if (line.contains(QLatin1String(" FAIL "))) {
            failLine = line;
            break;
        }
    }
    outcome.errorLine = failLine.isEmpty() ? firstLine : failLine;
    // The order sets precedence: a kill outranks the exit status, and a nonzero status with a "
    // FAIL " line is still ErrorExit.
    if (!normalExit) {
        outcome.status = RunStatus::Killed;
    } else if (exitStatus != 0) {
        outcome.status = RunStatus::ErrorExit;
    } else if (!failLine.isEmpty()) {
        outcome.status = RunStatus::ReportedFailure;
    } else {
        outcome.status = RunStatus::Succeeded;
    }
    return outcome;
}

QString WaitNoticeText(const QString& text, int notice) {
    QString caption = text;
    if (!text.isEmpty()) caption += QStringLiteral(", ");
    return caption + QStringLiteral("Please wait.. ") + QString::number(notice);
}

// Example: with count 4 and value 20, step is 100/4/10 = 2.5, rounded to 2, and cap is 25 + 20 - 2
// = 43. Three moves give 26, and the bar never passes 43.
double WaitBarValue(int moves, int value, int count) {
    const double files = std::max(count, 1);
    const int step = RoundHalfEven(kFullScale / files / 10);
    const int cap = RoundHalfEven(kFullScale / files + value - step);
    const double target = static_cast<double>(moves) * step + value;
    return target < cap ? target : cap;
}

RunAndWait::RunAndWait(RunRequest request, QObject* parent)
    : QObject(parent), mRequest(std::move(request)) {}

RunAndWait::~RunAndWait() = default;  // the process, a child, kills a running program

bool RunAndWait::Start() {
    mProcess = new Process(this);
    mProcess->SetEnvironment(mRequest.environment);
    if (!mRequest.outputFile.isEmpty()) mProcess->SetOutputFile(mRequest.outputFile);
    mProcess->SetWindowStyle(
        mRequest.windowStyle < 0 || mRequest.windowStyle > 6 ? 6 : mRequest.windowStyle);
    const int startError = mProcess->Start(mRequest.program, mRequest.arguments);
    if (startError != 0) {
        mOutcome.status = RunStatus::NotStarted;
        // A start error such as 27 is reported as 27 + kStartErrorBase.
        mOutcome.result = startError + kStartErrorBase;
        mOutcome.errorLine = mProcess->StartErrorText();
        return false;
    }
    mRunning = true;
    connect(mProcess, &Process::ErrorOutput, this, &RunAndWait::CollectErrorOutput);
    // Queued, so Finish runs from the event loop rather than inside Process's own signal.
    connect(mProcess, &Process::Ended, this, &RunAndWait::Finish, Qt::QueuedConnection);
    if (mRequest.bar != nullptr) {
        mPasses = new QTimer(this);
        mPasses->setInterval(kPassMilliseconds);
        connect(mPasses, &QTimer::timeout, this, &RunAndWait::Pass);
        mPasses->start();
    }
    return true;
}

void RunAndWait::Kill() {
    if (mRunning) mProcess->Kill();
}

bool RunAndWait::Running() const { return mRunning; }

void RunAndWait::Pass() {
    if (!mRunning) return;
    ++mPassCount;
    // Pass 50 gives notice 0, which sets the bar to its starting value (0 moves).
    if (mPassCount < kPassesBeforeNotice) return;
    const int notice = mPassCount - kPassesBeforeNotice;
    mRequest.bar->SetText(WaitNoticeText(mRequest.text, notice));
    if (notice % kPassesPerMove == 0)
        mRequest.bar->SetValue(
            WaitBarValue(notice / kPassesPerMove, mRequest.value, mRequest.count));
}

void RunAndWait::CollectErrorOutput() {
    const QByteArray chunk = mProcess->TakeErrorOutput();
    // Output beyond the limit is dropped, while the chunk is still taken from the process.
    if (mErrorOutput.size() < kErrorOutputLimit)
        mErrorOutput += chunk.left(kErrorOutputLimit - mErrorOutput.size());
}

void RunAndWait::Finish() {
    if (!mRunning) return;
    mRunning = false;
    if (mPasses != nullptr) mPasses->stop();
    // The last output may arrive only with the end, so it is collected before the outcome is
    // decided.
    CollectErrorOutput();
    mOutcome = DecideOutcome(mProcess->NormalExit(), mProcess->ExitStatus(), mErrorOutput);
    if (mRequest.bar != nullptr)
        mRequest.bar->SetText(mRequest.text.isEmpty() ? QStringLiteral("Progress Bar")
                                                      : mRequest.text);
    emit Ended(mOutcome);
}

}  // namespace quenlyte
