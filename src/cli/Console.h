#pragma once

#include <QElapsedTimer>
#include <QString>

namespace quenlyte::cli {

// Under a locale without UTF-8 (LC_ALL=C) every text the program writes is kept to ASCII:
// other characters are escaped, the arrow is written "->".
void SetAsciiOnly(bool ascii);
bool AsciiOnly();

// The text with its control characters shown as C escapes (\n, \t, \r, \xHH), so that a
// path, whatever it holds, stays on its own line and in its own tab-separated field; with
// AsciiOnly, characters beyond ASCII as the \xHH of their UTF-8 bytes.
QString Shown(const QString& text);

// "quenlyte-cli: " and the text, as a line of its own on standard error.
void WriteError(const QString& text);

// Standard output's records, and the one-line progress display on standard error.
class Console {
public:
    // With progress, the progress line is drawn (standard error is a terminal).
    explicit Console(bool progress);

    // A line on standard output; a progress line on the same terminal is cleared first.
    // False when it could not be written; Closed() then says whether the reader is gone.
    bool Line(const QString& line);
    // A line on standard error, the progress line cleared first.
    void Note(const QString& line);
    // "[ done/total ] name", redrawn at most ten times a second unless forced.
    void Progress(int done, int total, const QString& name, bool force = false);
    void ClearProgress();
    // Flushes standard output; false when anything written to it was lost (a full disk).
    bool Finish();
    // Standard output's reader has gone (a broken pipe).
    bool Closed() const { return mClosed; }

private:
    bool mProgress;
    bool mClosed = false;
    QElapsedTimer mSinceDrawn;
};

}  // namespace quenlyte::cli
