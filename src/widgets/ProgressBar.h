#pragma once

#include <QProgressBar>
#include <QTimer>

#include "base/ProgressView.h"

namespace quenlyte {

// The main window's progress bar: a value from 0 to 100 kept as a real number (values
// above 100 show a full bar) and a caption drawn on the bar.
class ProgressBar : public QProgressBar, public IProgressView {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double Value() const override { return mValue; }
    void SetValue(double value) override;
    QString Text() const override { return mText; }
    void SetText(const QString& text) override;

    // The caption drawn on the bar: the text exactly as set (no "%" placeholders).
    QString text() const override { return mText; }

private:
    // A frame of the bar: a change is shown within it. Painting more often costs the run
    // time (the styled bar takes about half a millisecond) and shows nothing a person reads.
    static constexpr int kFrameMilliseconds = 40;
    void PaintSoon();

    double mValue = 0;
    QString mText;
    QTimer mFrame;
};

}  // namespace quenlyte
