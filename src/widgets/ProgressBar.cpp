#include "widgets/ProgressBar.h"

#include <QtMath>

namespace quenlyte {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    SetValue(0);
    SetText(QStringLiteral("Progress Bar"));
}

void ProgressBar::SetValue(double value) {
    mValue = value;
    setValue(static_cast<int>(qBound(0.0, std::floor(value + 0.5), 100.0)));
}

void ProgressBar::SetText(const QString& text) {
    mText = text;
    QString format = text;
    format.replace(QLatin1Char('%'), QStringLiteral("%%"));  // the bar reads % as a placeholder
    setFormat(format);
}

}  // namespace quenlyte
