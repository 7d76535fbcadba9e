/*
 * Uses a self-pipe: OnSignal writes the signal number as one byte into a non-blocking pipe, a
 * QSocketNotifier on the read end wakes the event loop, and ReadPipe drains the bytes and emits
 * Received once per byte. The pipe, the saved previous actions and the handled flags are
 * file-scope globals, so the constructor asserts that no pipe exists yet, and the destructor
 * restores only the actions it replaced before closing both ends.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace quenlyte {

#ifndef Q_OS_WIN

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
int gPipe[2] = {-1, -1};
// The action each signal had before; restored at the end.
struct sigaction gPrevious[kSignalCount];
bool gHandled[kSignalCount] = {};

// Runs inside the signal: only async-signal-safe calls.
void OnSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(gPipe[0] < 0);
    // O_NONBLOCK keeps the handler from blocking on a full pipe and lets ReadPipe's loop stop once
    // it is empty; when pipe2 fails, no handler is installed.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    mNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls the handler interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        // A signal ignored when the program started (nohup ignores SIGHUP) stays ignored.
        if (::sigaction(kSignals[i], nullptr, &gPrevious[i]) != 0 ||
            gPrevious[i].sa_handler == SIG_IGN) {
            continue;
        }
        gHandled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    if (gPipe[0] < 0) return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (gHandled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
        gHandled[i] = false;
    }
    delete mNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::ReadPipe() {
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1) {
        emit Received(byte);
    }
}

#else

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::ReadPipe() {}

#endif

}  // namespace quenlyte
