// "doctor": why no VUZUZOD can be used, and what helps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "device/link_advice.h"

namespace cli {

// The simulated devices' side of the look: the state file of each HID
// path, for its mode to be asked; and the paths whose state another run
// holds, which count as busy.
struct DoctorSimulation {
    std::vector<std::pair<std::string, std::string>> stateOfPath;
    std::vector<std::string> heldPaths;
};

// Looks at every VUZUZOD on USB through the chosen backend, asks the mode
// of each that opens, prints the advice. 0 when one is ready; 3 when none
// is on USB; 1 otherwise.
int RunDoctor(const Options& options, const std::optional<DoctorSimulation>& simulation);

}  // namespace cli
