#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/ProgressView.h"
#include "reduce/ProcessRunner.h"
#include "reduce/ReductionRun.h"
#include "reduce/ResultRecord.h"

namespace quenlyte::test {

// Stands in for the main window's progress bar: keeps and records what it is told.
class ProgressRecorder : public IProgressView {
public:
    double Value() const override { return mValue; }
    void SetValue(double value) override {
        mValue = value;
        values.push_back(value);
        if (onValue) onValue(value);
    }
    QString Text() const override { return mText; }
    void SetText(const QString& text) override {
        mText = text;
        texts.append(text);
        if (onText) onText(text);
    }

    std::vector<double> values;
    QStringList texts;
    std::function<void(double)> onValue;
    std::function<void(const QString&)> onText;

private:
    double mValue = 0;
    QString mText = QStringLiteral("Progress Bar");
};

// Stands in for the two windows around a run: holds the results window's record.
class FakeReductionHost : public IReductionHost {
public:
    ResultRecord& Results() override {
        ++resultsCalls;
        return record;
    }
    void ShowResultsAndHideMain() override { ++shows; }

    ResultRecord record;
    int resultsCalls = 0;
    int shows = 0;
};

// Lets the event loop run until the window's run is over.
inline void WaitUntilIdle(const ReductionRun& run) {
    while (run.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// "Start Reducing", and the run to its end.
inline void ClickAndWait(ReductionRun& run) {
    run.PushButton2_Click();
    WaitUntilIdle(run);
}

// Starts the request's program and lets the event loop run until it has ended; whileRunning
// is called once it runs (to stop it, say).
inline RunOutcome RunToEnd(const RunRequest& request,
                           const std::function<void(RunAndWait&)>& whileRunning = {}) {
    RunAndWait wait(request);
    if (!wait.Start()) return wait.Outcome();
    QEventLoop loop;
    QObject::connect(&wait, &RunAndWait::Ended, &loop, &QEventLoop::quit);
    if (whileRunning) whileRunning(wait);
    if (wait.Running()) loop.exec();
    return wait.Outcome();
}

}  // namespace quenlyte::test
