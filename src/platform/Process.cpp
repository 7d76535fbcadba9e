#include "platform/Process.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "platform/PlatformError.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>
#endif

namespace quenlyte {

Process::Process(QObject* parent) : QObject(parent) {
    mProcess.setStandardInputFile(QProcess::nullDevice());
    mProcess.setStandardOutputFile(QProcess::nullDevice());
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    mProcess.setReadChannel(QProcess::StandardError);
#ifdef Q_OS_LINUX
    // In the child before it runs the program (only async-signal-safe calls): the kernel
    // kills the child when this program ends; a program that ended before the request took
    // effect is noticed by the changed parent. The child gets a process group of its own, so
    // the terminal's Ctrl+C (sent to the whole foreground group) reaches this program only,
    // which then ends the child itself.
    const pid_t self = ::getpid();
    mProcess.setChildProcessModifier([self] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != self) ::_exit(127);
    });
#endif
    connect(&mProcess, &QProcess::finished, this, &Process::Ended);
    connect(&mProcess, &QProcess::readyReadStandardError, this, &Process::ErrorOutput);
}

Process::~Process() {
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(-1);
    }
}

void Process::SetEnvironment(const QProcessEnvironment& environment) {
    mProcess.setProcessEnvironment(environment);
}

void Process::SetOutputFile(const QString& path) {
    mProcess.setStandardOutputFile(path, QIODevice::Append);
}

void Process::SetWindowStyle([[maybe_unused]] int style) {
#ifdef Q_OS_WIN
    // The classic codes map onto the show commands; 6 is "minimised, not activated".
    static const WORD kShowCommands[] = {SW_HIDE,           SW_SHOWNORMAL,     SW_SHOWMINIMIZED,
                                         SW_SHOWMAXIMIZED,  SW_SHOWNOACTIVATE, SW_SHOW,
                                         SW_SHOWMINNOACTIVE};
    const int code = style < 0 || style > 6 ? 6 : style;
    mProcess.setCreateProcessArgumentsModifier([code](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = kShowCommands[code];
        if (code == 0) args->flags |= CREATE_NO_WINDOW;
    });
#endif
}

namespace {
// The classic error number for a program that did not start.
int StartErrorNumber(const QString& program) {
    const bool named = program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
    const QString found = named ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(found);
    if (program.isEmpty() || found.isEmpty() || !info.exists()) return errors::kFileNotFound;
    if (info.isDir() || !info.isExecutable()) return errors::kPermissionDenied;
    return errors::kPathFileAccess;
}
}  // namespace

int Process::Start(const QString& program, const QStringList& arguments) {
    mStartErrorText.clear();
    mProcess.start(program, arguments, QIODevice::ReadOnly);
    if (mProcess.waitForStarted(-1)) {
        mStarted = true;
        return 0;
    }
    mStartErrorText = mProcess.errorString();
    if (program.isEmpty()) mStartErrorText = QStringLiteral("No program to start");
    return StartErrorNumber(program);
}

bool Process::HasEnded() const { return !mStarted || mProcess.state() == QProcess::NotRunning; }

bool Process::WaitForEnd(int milliseconds) {
    if (!mStarted || mProcess.state() == QProcess::NotRunning) return true;
    return mProcess.waitForFinished(milliseconds) || mProcess.state() == QProcess::NotRunning;
}

void Process::Kill() {
    if (!mStarted || mProcess.state() == QProcess::NotRunning) return;
    mProcess.kill();
    mProcess.waitForFinished(-1);
}

bool Process::NormalExit() const { return mProcess.exitStatus() == QProcess::NormalExit; }

int Process::ExitStatus() const { return mProcess.exitCode(); }

QByteArray Process::TakeErrorOutput() { return mProcess.readAllStandardError(); }

}  // namespace quenlyte
