#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QObject>
#include "base/ProgressView.h"

class QTimer;

namespace quenlyte {

class Process;

// What became of one started program. DecideOutcome is the one place that decides it.
enum class RunStatus {
    Succeeded,        // ended by itself with status 0 and reported no failure
    NotStarted,       // the program could not be started
    Killed,           // ended by a signal or killed
    ErrorExit,        // ended with a status other than 0
    ReportedFailure,  // ended with status 0 but printed a " FAIL " line (SoX does so on a full
                      // disk)
};

struct RunOutcome {
    RunStatus status = RunStatus::NotStarted;
    // The exit status; for a program that could not start, its error number plus
    // kStartErrorBase (-2147221451 for a missing program).
    int result = 0;
    // The first error output line that contains " FAIL ", else the first error output line;
    // for a program that could not start, why. Empty when there was none.
    QString errorLine;
    // Every error output line that contains " WARN ", in order.
    QStringList warnings;

    bool Succeeded() const { return status == RunStatus::Succeeded; }
};

// The base of application-defined error numbers (hexadecimal 80040000).
constexpr int kStartErrorBase = -2147221504;

// Judges an ended program from how it ended, its status and its error output.
RunOutcome DecideOutcome(bool normalExit, int exitStatus, const QByteArray& errorOutput);

// What RunAndWait starts and how it shows the wait.
struct RunRequest {
    QString program;
    QStringList arguments;
    // By default the program inherits this process's environment (without copying it per run).
    QProcessEnvironment environment{QProcessEnvironment::InheritFromParent};
    // The classic window style codes 0 to 6; anything else counts as 6.
    int windowStyle = 6;
    // The bar that shows the wait, or none; its caption text while the program runs.
    IProgressView* bar = nullptr;
    QString text;
    // The bar's value when the wait began, and the number of files sharing the bar.
    int value = 0;
    int count = 1;
    // Where the program's standard output is added (a file that exists), or "": thrown away.
    QString outputFile;
};

// Starts a program directly with an argument vector (never through a shell; no standard
// input) and tells through Ended when it has ended, with its outcome. The wait is driven by
// the event loop: nothing here runs events itself. With a bar, a pass is counted every
// 100 ms: from the 50th pass on the caption reads "<text>, Please wait.. N" (or "Please
// wait.. N" for an empty text) and the bar creeps forward every 150 passes; at the end the
// caption goes back to the text, or "Progress Bar" for an empty text. A program that cannot
// start leaves the bar alone and gives its outcome at once (Start returns false).
class RunAndWait : public QObject {
    Q_OBJECT
public:
    explicit RunAndWait(RunRequest request, QObject* parent = nullptr);
    ~RunAndWait() override;

    // Starts the program. False when it could not start: Outcome() then says why and Ended
    // is not emitted.
    bool Start();
    // Ends the program at once; Ended follows (with a killed outcome) unless it has ended.
    void Kill();
    bool Running() const;
    // The outcome, once the program ended or could not start.
    const RunOutcome& Outcome() const { return mOutcome; }

signals:
    void Ended(const quenlyte::RunOutcome& outcome);

private:
    void Pass();
    void CollectErrorOutput();
    void Finish();

    RunRequest mRequest;
    Process* mProcess = nullptr;
    QTimer* mPasses = nullptr;
    QByteArray mErrorOutput;
    RunOutcome mOutcome;
    int mPassCount = 0;
    bool mRunning = false;
};

// The wait notice on the bar after the given number of passes beyond the 50th.
QString WaitNoticeText(const QString& text, int notice);

// Where the bar stands after the given number of moves (one every 150 passes): the file's
// value plus a tenth of one file's share per move, held below the next file's share.
// Step and cap are rounded half to even. A count below 1 counts as 1.
double WaitBarValue(int moves, int value, int count);

// The nearest whole number; a half goes to the even neighbour.
int RoundHalfEven(double value);

}  // namespace quenlyte
