#include "reduce/FileSize.h"

#include <QLocale>

#include "platform/FileSystem.h"

namespace quenlyte {

qint64 FileSize2(const QString& path) {
    const qint64 length = fs::FileLength(path);
    return length < 0 ? 0 : length;
}

namespace {
// size / unit rounded to a whole number, a half going up; exact integer arithmetic.
qint64 RoundedQuotient(qint64 size, qint64 unit) {
    return size / unit + ((size % unit) * 2 >= unit ? 1 : 0);
}

// "#,###": the nearest whole number with digit grouping.
QString WholeText(qint64 value) { return QLocale().toString(value); }

// "#,###.##": two decimals at most, trailing zeros dropped, the decimal sign always shown.
QString TwoDecimalsText(qint64 size, qint64 unit) {
    const qint64 hundredths = size / unit * 100 + RoundedQuotient(size % unit * 100, unit);
    const QLocale locale;
    QString text = locale.toString(hundredths / 100) + locale.decimalPoint();
    const int fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += digits;
    }
    return text;
}
}  // namespace

QString FormatFileSize(qint64 size) {
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = kKilo * 1024;
    constexpr qint64 kGiga = kMega * 1024;
    if (size > 1 && size < kKilo) return WholeText(size) + QStringLiteral(" Bytes");
    if (size >= kKilo && size < kMega)
        return WholeText(RoundedQuotient(size, kKilo)) + QStringLiteral(" KB");
    if (size >= kMega && size < kGiga) return TwoDecimalsText(size, kMega) + QStringLiteral(" MB");
    if (size >= kGiga) return TwoDecimalsText(size, kGiga) + QStringLiteral(" GB");
    return QString();
}

}  // namespace quenlyte
