// --simulate STATE: the simulated VUZUZOD, plugged in for one command, its
// memory, mode and page kept in the file STATE between runs.
#pragma once

#include "cli/options.h"

namespace cli {

// Runs the command against the simulated device and saves its state after
// it, also when the job failed.
int RunSimulated(const Options& options);

}  // namespace cli
