// One 65-byte HID report to or from the VUZUZOD.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace vz {

constexpr std::uint32_t kReportSize = 65;

// Writes one output report, polling for its completion up to pollCount
// times with a 1 ms sleep after each unfinished poll; a write that does not
// finish is cancelled and tried once more. Shows no message.
bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount);

// Reads one 65-byte feature report; the caller puts the report id in byte 0.
bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer);

}  // namespace vz
