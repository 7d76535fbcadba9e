#pragma once

namespace quenlyte::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program at once: they are
// noted, and the run stops at its next step and cleans up (SoX ended, temporary copies
// deleted). A run checks Received() after each wait; the waits end at least every 100 ms.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the program to stop, or 0.
    static int Received();
};

}  // namespace quenlyte::cli
