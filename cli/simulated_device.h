// --simulate STATE: the simulated VUZUZOD, plugged in for one command, its
// memory, mode and page kept in the file STATE between runs. Given several
// times, each file is one more device on the simulated bus.
#pragma once

#include <string>

#include "cli/options.h"

namespace cli {

// Runs the command against the simulated devices and saves their states
// after it, also when the job failed.
int RunSimulated(const Options& options);

// The path under which the device of a state file is attached: "sim:STATE".
std::string SimulatedDevicePath(const std::string& state);

}  // namespace cli
