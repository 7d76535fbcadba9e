#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quenlyte {

// The one way the program starts another program: directly, from a program path and an
// argument vector, never through a shell, so no character of a file name can change what
// runs. The child reads nothing (its standard input is empty), its standard output is
// thrown away (or added to a file, SetOutputFile), and its error output is kept for the
// caller. On Linux the child is killed when this program ends, however it ends (kill -9
// included), so no child outlives it; it runs in a process group of its own, so a
// terminal's signals reach this program only.
class Process : public QObject {
    Q_OBJECT
public:
    explicit Process(QObject* parent = nullptr);
    // A child that is still running is killed and reaped.
    ~Process() override;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The child's environment; by default this process's own.
    void SetEnvironment(const QProcessEnvironment& environment);

    // The child's standard output is added to the end of this file (which must exist)
    // instead of being thrown away. Set before Start.
    void SetOutputFile(const QString& path);

    // How the child's window shows, in the classic codes: 0 no window, 1 normal with focus,
    // 2 minimised with focus, 3 maximised, 4 normal without focus, 6 minimised without focus.
    // Only Windows has such windows; elsewhere the style changes nothing.
    void SetWindowStyle(int style);

    // Starts the program and waits until it runs. Returns 0, or when it cannot start the
    // error number in the classic numbering: 53 no such program, 70 not allowed to run it,
    // 75 any other reason; StartErrorText() then says why.
    int Start(const QString& program, const QStringList& arguments);
    const QString& StartErrorText() const { return mStartErrorText; }

    // Whether the started child has ended (true also when it never started).
    bool HasEnded() const;
    // Waits at most the given time for the child to end; true once it has ended (at once
    // when it ended before). For tests and programs without an event loop.
    bool WaitForEnd(int milliseconds);
    // Ends the child at once and waits for it to be gone.
    void Kill();

    // After the end: whether the child ended by itself (not killed), and its exit status.
    bool NormalExit() const;
    int ExitStatus() const;

    // The error output that arrived since the last call.
    QByteArray TakeErrorOutput();

signals:
    // The started child ended (by itself or killed), delivered by the event loop.
    void Ended();
    // Error output arrived; TakeErrorOutput has it.
    void ErrorOutput();

private:
    QProcess mProcess;
    QString mStartErrorText;
    bool mStarted = false;
};

}  // namespace quenlyte
