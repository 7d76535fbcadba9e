#include "cli/Console.h"

#include <cstdio>

namespace quenlyte::cli {

namespace {
// Whether a progress line stands on the terminal now: an error line clears it first.
bool gProgressShown = false;
constexpr int kRedrawMilliseconds = 100;
constexpr int kLongestName = 60;

void Write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void ClearProgressLine() {
    if (!gProgressShown) return;
    std::fputs("\r\033[K", stderr);
    gProgressShown = false;
}
}  // namespace

QString Shown(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            shown += QLatin1String("\\n");
        } else if (code == u'\t') {
            shown += QLatin1String("\\t");
        } else if (code == u'\r') {
            shown += QLatin1String("\\r");
        } else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0)) {
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

void WriteError(const QString& text) {
    std::fflush(stdout);
    ClearProgressLine();
    Write(stderr, QStringLiteral("quenlyte-cli: ") + text + QLatin1Char('\n'));
}

Console::Console(bool progress) : mProgress(progress) {}

void Console::Line(const QString& line) {
    ClearProgressLine();
    Write(stdout, line + QLatin1Char('\n'));
    // Each line leaves at once, also into a pipe or a log that someone watches, and on a
    // terminal before the progress line is drawn again.
    std::fflush(stdout);
}

void Console::Progress(int done, int total, const QString& name, bool force) {
    if (!mProgress) return;
    if (!force && mSinceDrawn.isValid() && mSinceDrawn.elapsed() < kRedrawMilliseconds) return;
    mSinceDrawn.start();
    QString shownName = Shown(name);
    if (shownName.size() > kLongestName)
        shownName = shownName.left(kLongestName - 3) + QLatin1String("...");
    const int width = static_cast<int>(QString::number(total).size());
    Write(stderr, QStringLiteral("\r[ %1/%2 ] ").arg(done, width).arg(total) + shownName +
                      QStringLiteral("\033[K"));
    gProgressShown = true;
}

void Console::ClearProgress() { ClearProgressLine(); }

bool Console::Finish() {
    ClearProgressLine();
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace quenlyte::cli
