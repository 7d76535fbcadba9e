/*
 * Writes the command line's output: records on standard output line by line, errors and notes on
 * standard error, and a progress line redrawn in place on the terminal. A file-wide flag records
 * whether a progress line is on screen, so every writer first erases it. Another flag makes Shown
 * escape everything beyond ASCII.
 */
#include "cli/Console.h"
#include "platform/Output.h"

#include <cerrno>
#include <cstdio>

namespace quenlyte::cli {

namespace {
// Whether a progress line stands on the terminal now: an error line clears it first.
bool gProgressShown = false;
bool gAsciiOnly = false;
constexpr int kRedrawMilliseconds = 100;
constexpr int kLongestName = 60;

void ClearProgressLine() {
    if (!gProgressShown) return;
    // Carriage return, then erase to the end of the line, which leaves the cursor at column 0 for
    // the next text.
    std::fputs("\r\033[K", stderr);
    gProgressShown = false;
}

void AppendEscaped(QString& shown, unsigned int byte) {
    // Always two lowercase hex digits, zero-padded, so 0x1b gives \x1b.
    shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}
}  // namespace

void SetAsciiOnly(bool ascii) { gAsciiOnly = ascii; }
bool AsciiOnly() { return gAsciiOnly; }

QString Shown(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t code = c.unicode();
        if (code == u'\n') {
            shown += QLatin1String("\\n");
        } else if (code == u'\t') {
            shown += QLatin1String("\\t");
        } else if (code == u'\r') {
            shown += QLatin1String("\\r");
        } else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0)) {
            // Other C0 controls, DEL and the C1 range are escaped by their own code, not their
            // UTF-8 bytes, so U+0085 becomes \x85 even without AsciiOnly.
            AppendEscaped(shown, code);
        } else if (gAsciiOnly && code >= 0x80) {
            // The character's UTF-8 bytes, a surrogate pair taken together.
            const qsizetype length =
                c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            for (const char byte : QStringView(text).mid(i, length).toUtf8())
                AppendEscaped(shown, static_cast<unsigned char>(byte));
            // Skips the low surrogate already written, so a pair yields its four UTF-8 escapes
            // only once.
            i += length - 1;
        } else {
            shown += c;
        }
    }
    return shown;
}

void WriteError(const QString& text) {
    // Standard output is flushed first, so records already printed come before the error when both
    // reach one terminal.
    std::fflush(stdout);
    ClearProgressLine();
    WriteText(stderr, QStringLiteral("quenlyte-cli: ") + text + QLatin1Char('\n'));
}

Console::Console(bool progress) : mProgress(progress) {}

bool Console::Line(const QString& line) {
    if (mClosed) return false;
    ClearProgressLine();
    // Each line leaves at once, also into a pipe or a log that someone watches, and on a
    // terminal before the progress line is drawn again.
    errno = 0;
    const bool written = WriteText(stdout, line + QLatin1Char('\n')) && std::fflush(stdout) == 0;
    // errno was zeroed above, so only this write's EPIPE marks the reader as gone. From then on,
    // every Line returns false without writing.
    if (!written && errno == EPIPE) mClosed = true;
    return written;
}

void Console::Note(const QString& line) {
    ClearProgressLine();
    WriteText(stderr, line + QLatin1Char('\n'));
}

void Console::Progress(int done, int total, const QString& name, bool force) {
    if (!mProgress) return;
    // The first call always draws, because the timer has not been started yet.
    if (!force && mSinceDrawn.isValid() && mSinceDrawn.elapsed() < kRedrawMilliseconds) return;
    mSinceDrawn.start();
    QString shownName = Shown(name);
    // The limit counts the escaped text. A longer name keeps 57 characters plus "...", 60 in all.
    if (shownName.size() > kLongestName)
        shownName = shownName.left(kLongestName - 3) + QLatin1String("...");
    // done is right-aligned to the number of digits in total: total 250 and done 7 give "[   7/250
    // ] ".
    const int width = static_cast<int>(QString::number(total).size());
    WriteText(stderr, QStringLiteral("\r[ %1/%2 ] ").arg(done, width).arg(total) + shownName +
                          QStringLiteral("\033[K"));
    gProgressShown = true;
}

void Console::ClearProgress() { ClearProgressLine(); }

bool Console::Finish() {
    ClearProgressLine();
    // ferror also reports a write that failed earlier, not just this flush.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace quenlyte::cli
