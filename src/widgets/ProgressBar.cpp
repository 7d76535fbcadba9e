#include "widgets/ProgressBar.h"

#include <QtMath>

namespace quenlyte {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    // The caption comes from text(); a format without placeholders also keeps the toolkit
    // from repainting at once for every percent the value moves.
    setFormat(QString());
    // A run tells the bar of every file, often far faster than a person can read: the
    // changes are painted at most once a frame of the bar (kFrameMilliseconds).
    mFrame.setSingleShot(true);
    mFrame.setInterval(kFrameMilliseconds);
    connect(&mFrame, &QTimer::timeout, this, [this] {
        if (!updatesEnabled()) {
            setUpdatesEnabled(true);  // schedules the paint
        } else {
            update();
        }
    });
    SetValue(0);
    SetText(QStringLiteral("Progress Bar"));
}

void ProgressBar::PaintSoon() {
    if (!mFrame.isActive()) mFrame.start();
}

void ProgressBar::SetValue(double value) {
    mValue = value;
    const int shown = static_cast<int>(qBound(0.0, std::floor(value + 0.5), 100.0));
    if (shown == this->value()) return;
    // The toolkit's bar repaints itself at once when its value moves far enough. Here the
    // new value is painted with the next frame instead, so a run over many files paints the
    // bar at most once a frame.
    setUpdatesEnabled(false);
    setValue(shown);
    PaintSoon();
}

void ProgressBar::SetText(const QString& text) {
    if (text == mText) return;
    mText = text;
    PaintSoon();
}

}  // namespace quenlyte
