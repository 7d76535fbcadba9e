#pragma once

#include "cli/CliOptions.h"

namespace quenlyte {
class Environment;
}

namespace quenlyte::cli {

struct RunEnd {
    // 0 every input reduced, 1 an input failed, was skipped or interrupted, 2 the file list
    // could not be read, 128 + the signal's number when a signal stopped the run.
    int status = 0;
    // The signal the program should die of now that it has cleaned up (a shell then sees
    // it and ends its loop); 0 for none.
    int signal = 0;
};

// Reduces the files the options name, prints a record per input and the summary.
// pipeSignalWasIgnored: SIGPIPE was ignored when the program started, so a closed
// standard output ends the run with status 1 instead of the signal.
RunEnd RunCommandLine(const CliOptions& options, const Environment& environment,
                      bool pipeSignalWasIgnored);

}  // namespace quenlyte::cli
