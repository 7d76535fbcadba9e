#pragma once

#include "cli/CliOptions.h"

namespace quenlyte {
class Environment;
}

namespace quenlyte::cli {

// Reduces the files the options name and prints a line per file and the summary; returns
// the exit status: 0 every file reduced, 1 a file failed, 2 the file list could not be read,
// 128 + the signal's number when a signal stopped the run.
int RunCommandLine(const CliOptions& options, const Environment& environment);

}  // namespace quenlyte::cli
