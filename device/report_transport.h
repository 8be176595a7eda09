// One 65-byte HID report to or from the VUZUZOD.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace vz {

constexpr std::uint32_t kReportSize = 65;

// Writes one output report and waits for its completion for up to
// pollCount ms (the budget of pollCount polls of 1 ms each); a write that
// does not finish in time, or finishes with an error, is cancelled and
// tried once more. Shows no message.
bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount);

// Reads one 65-byte feature report; the caller puts the report id in byte 0.
bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer);

}  // namespace vz
