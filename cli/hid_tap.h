// The HID table the command line runs on: the chosen backend's, seen
// through a tap that can show the system one device path only (--device,
// and one process per device with --all) and write every report that goes
// by to a trace file (--trace).
#pragma once

#include <optional>
#include <string>

#include "platform/hid.h"

namespace cli {

// Opens the trace file (which must not exist yet) when one is given, and
// chooses the tapped table with plat::UseHidBackend. False after the
// message when the trace file cannot be made.
bool UseTappedBackend(const plat::HidBackend& inner, const std::optional<std::string>& onlyPath,
                      const std::optional<std::string>& traceFile);
// Writes out what the trace holds and closes it.
void EndTrace();

}  // namespace cli
