#include "reduce/ProcessRunner.h"

#include <algorithm>
#include <cmath>

#include "platform/Events.h"
#include "platform/Process.h"

namespace quenlyte {

namespace {
constexpr int kPassMilliseconds = 100;
constexpr int kPassesBeforeNotice = 50;
constexpr int kPassesPerMove = 150;
constexpr int kFullScale = 100;
// Error output kept per run; SoX prints a line or two, so this only guards against floods.
constexpr qsizetype kErrorOutputLimit = 256 * 1024;
}  // namespace

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

RunOutcome DecideOutcome(bool normalExit, int exitStatus, const QByteArray& errorOutput) {
    RunOutcome outcome;
    outcome.result = exitStatus;
    QString firstLine;
    QString failLine;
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

double WaitBarValue(int moves, int value, int count) {
    const double files = std::max(count, 1);
    const int step = RoundHalfEven(kFullScale / files / 10);
    const int cap = RoundHalfEven(kFullScale / files + value - step);
    const double target = static_cast<double>(moves) * step + value;
    return target < cap ? target : cap;
}

RunOutcome RunAndWait(const RunRequest& request) {
    const auto& [program, arguments, environment, windowStyle, bar, text, value, count, stop] =
        request;
    Process process;
    process.SetEnvironment(environment);
    process.SetWindowStyle(windowStyle < 0 || windowStyle > 6 ? 6 : windowStyle);
    const int startError = process.Start(program, arguments);
    if (startError != 0) {
        RunOutcome outcome;
        outcome.status = RunStatus::NotStarted;
        outcome.result = startError + kStartErrorBase;
        outcome.errorLine = process.StartErrorText();
        return outcome;
    }

    QByteArray errorOutput;
    auto collect = [&] {
        const QByteArray chunk = process.TakeErrorOutput();
        if (errorOutput.size() < kErrorOutputLimit)
            errorOutput += chunk.left(kErrorOutputLimit - errorOutput.size());
    };
    int passes = 0;
    bool ended = false;
    while (!ended) {
        // One pass: wait up to 100 ms, but no longer than the program runs.
        ended = process.WaitForEnd(kPassMilliseconds);
        collect();
        PumpEvents();
        if (!ended && stop != nullptr && *stop) {
            process.Kill();
            ended = true;
        }
        if (bar == nullptr) continue;
        ++passes;
        if (passes < kPassesBeforeNotice) continue;
        const int notice = passes - kPassesBeforeNotice;
        bar->SetText(WaitNoticeText(text, notice));
        if (notice % kPassesPerMove == 0)
            bar->SetValue(WaitBarValue(notice / kPassesPerMove, value, count));
        PumpEvents();
    }
    collect();
    if (bar != nullptr) bar->SetText(text.isEmpty() ? QStringLiteral("Progress Bar") : text);
    return DecideOutcome(process.NormalExit(), process.ExitStatus(), errorOutput);
}

}  // namespace quenlyte
