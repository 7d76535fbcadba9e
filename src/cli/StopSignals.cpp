/*
 * Installs a handler for the stop signals that only records a signal; the run polls Received, and
 * the destructor restores default handling.
 */
#include "cli/StopSignals.h"

#include <csignal>

namespace quenlyte::cli {

namespace {
volatile std::sig_atomic_t gReceived = 0;

extern "C" void NoteSignal(int signal) {
    // Only the first signal is kept, so a later one cannot change the value the run reports.
    if (gReceived == 0) gReceived = signal;
}

#ifdef Q_OS_WIN
const int kStopSignals[] = {SIGINT, SIGTERM};
#else
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
}  // namespace

StopSignals::StopSignals() {
    for (const int signal : kStopSignals) {
#ifdef Q_OS_WIN
        std::signal(signal, NoteSignal);
#else
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // reads and writes go on where they were
        sigaction(signal, &action, nullptr);
#endif
    }
}

StopSignals::~StopSignals() {
    // Back to default handling, so a signal after this point ends the program at once.
    for (const int signal : kStopSignals) std::signal(signal, SIG_DFL);
}

int StopSignals::Received() { return gReceived; }

}  // namespace quenlyte::cli
