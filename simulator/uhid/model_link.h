// The simulated VUZUZOD as a transport program sees it: reports in, feature
// replies out, its state file loaded and saved. The model is reached through
// the in-process bus, so that every fault the model injects (unplug at
// report k, failed feature reads) acts here exactly as in the fast tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace uhid_sim {

using Report = std::array<std::uint8_t, 65>;  // report id 0, then 64 bytes

struct Faults {
    int failFeatureRead = -1;    // feature read n (from 0) fails; -1: none
    int slowModeSwitch = 0;      // status reads that still give the old mode after CMD_SETMODE
};

// Loads the state file (a new device when it does not exist) and plugs the
// model into the bus. False with *error set.
bool OpenModel(const std::string& stateFile, const Faults& faults, std::string* error);
// Hands one output report to the model as the kernel gave it. False when the
// model refused it or went away (unplugged at this report).
bool SendReport(const std::uint8_t* data, std::size_t size);
// Answers a feature read. False when the read fails.
bool ReadFeature(Report* reply);
// Whether the device is still plugged (an injected unplug ends it).
bool ModelPlugged();
// Pulls the device's cable: it powers off as the model does when unplugged.
void UnplugModel();
// Queues an unasked input report and takes it back as the bus delivers it.
bool TakeInputReport(std::uint8_t position, const std::string& text, std::array<std::uint8_t, 9>* report);
// What the model recorded: protocol violations, and the reports it took.
std::vector<std::string> ModelViolations();
int ModelReportCount();
// Writes the device's state back to the state file.
bool SaveModel(std::string* error);

}  // namespace uhid_sim
