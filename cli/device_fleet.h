// Commands over every attached VUZUZOD: "list", and --all, which runs the
// command once per device, each in a process of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/attached_devices.h"
#include "cli/options.h"

namespace cli {

// One device as a child process reaches it: its path, and the state file
// when it is a simulated one.
struct FleetDevice {
    AttachedDevice device;
    std::optional<std::string> state;
};

int RunList(const Options& options, const std::vector<FleetDevice>& devices);
// Each device's "status" object, asked in a process of its own, all at
// once; null for one that does not open. showLines: their messages are
// passed on to stderr.
// trace: each asked device's reports go there, one device after another.
std::vector<nlohmann::json> AskStatuses(const std::vector<FleetDevice>& devices, bool showLines,
                                        const std::optional<std::string>& trace = std::nullopt);
// findAgain: a device that failed, as attached again (for --retry); none:
// it is always there as it was.
int RunOnAll(const Options& options, const std::vector<FleetDevice>& devices,
             const std::function<std::optional<FleetDevice>(const FleetDevice&)>& findAgain = {});

}  // namespace cli
