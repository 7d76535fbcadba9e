#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/ProgressView.h"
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

}  // namespace quenlyte::test
