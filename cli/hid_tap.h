// The HID table the command line runs on: the chosen backend's, seen
// through a tap that can show the system one device path only (--device,
// and one process per device with --all) and write every report that goes
// by to a trace file (--trace).
#pragma once

#include <optional>
#include <string>

#include "platform/hid.h"

namespace cli {

// Makes the trace file, which must not exist yet; false after the message
// when it cannot be made. Every command that reaches for a device makes it
// first, so that a run that found no device, or one it may not open, still
// leaves a trace (of no reports).
bool StartTrace(const std::string& traceFile);
// Adds text to the open trace as it stands (nothing without one).
void AppendToTrace(const std::string& text);
// Opens the trace file when one is given and none is open yet, and chooses
// the tapped table with plat::UseHidBackend. False after the message when
// the trace file cannot be made.
bool UseTappedBackend(const plat::HidBackend& inner, const std::optional<std::string>& onlyPath,
                      const std::optional<std::string>& traceFile);
// Writes out what the trace holds and closes it.
void EndTrace();

}  // namespace cli
