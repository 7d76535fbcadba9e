#pragma once

#include <QElapsedTimer>
#include <QString>

namespace quenlyte::cli {

// The text with its control characters shown as C escapes (\n, \t, \r, \xHH), so that a
// path, whatever it holds, stays on its own line and in its own tab-separated field.
QString Shown(const QString& text);

// "quenlyte-cli: " and the text, as a line of its own on standard error.
void WriteError(const QString& text);

// Standard output's lines, and the one-line progress display on standard error.
class Console {
public:
    // With progress, the progress line is drawn (standard error is a terminal).
    explicit Console(bool progress);

    // A line on standard output; a progress line on the same terminal is cleared first.
    void Line(const QString& line);
    // "[ done/total ] name", redrawn at most ten times a second unless forced.
    void Progress(int done, int total, const QString& name, bool force = false);
    void ClearProgress();
    // Flushes standard output; false when anything written to it was lost (a full disk).
    bool Finish();

private:
    bool mProgress;
    QElapsedTimer mSinceDrawn;
};

}  // namespace quenlyte::cli
