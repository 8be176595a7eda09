// --all for a shop's bench: one question for the whole run, a file per
// device, a limit on how many run at once, more tries for the devices that
// failed, and a table at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/child_processes.h"
#include "cli/device_fleet.h"
#include "cli/options.h"

namespace cli {

// The question the devices' jobs would each ask, asked once here for them
// all, naming how many and the file. True when the run may go on; *yes then
// tells whether the children are to answer their questions OK.
bool ConfirmFleetRun(const Options& options, std::size_t devices, bool* yes);

// Each device's file from --output, in the order of devices; nullopt after
// the refusal (a part one device lacks, two devices on one file).
std::optional<std::vector<std::string>> FleetOutputFiles(const Options& options,
                                                          const std::vector<FleetDevice>& devices);

// The device as it is attached now (a re-plug may give it another path),
// or nullopt while it is not back.
using FindDeviceAgain = std::function<std::optional<FleetDevice>(const FleetDevice&)>;

// How long a device that failed is waited for before its next try.
constexpr int kRetryWaitSeconds = 60;

struct FleetRun {
    ChildResult result;  // of its last try
    int tries = 0;
    double seconds = 0;  // all its tries together
};

// Runs each device's arguments (args(i, the device as it is now)), --jobs at
// once; then, --retry times, the devices that failed once they are back.
std::vector<FleetRun> RunFleet(const Options& options, std::vector<FleetDevice> devices,
                               const std::function<std::vector<std::string>(std::size_t, const FleetDevice&)>& args,
                               const std::function<std::string(std::size_t)>& label, const LineSink& onLine,
                               const FindDeviceAgain& findAgain);

// The device in a line: its port, or its path when the port is not known.
std::string FleetDeviceName(const AttachedDevice& device);

// The table at the end: each device, how it ended, its tries and seconds.
void PrintFleetTable(const std::vector<FleetDevice>& devices, const std::vector<FleetRun>& runs,
                     const std::vector<std::string>& outcomes);

}  // namespace cli
