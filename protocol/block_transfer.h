// Moving a block of bytes to or from a region of the device in reports of
// 63 bytes, with progress on the main dialog and a checksum readback.
#pragma once

#include <cstdint>

#include "protocol/commands.h"

namespace vz {

enum ProgressKind : std::uint8_t {
    Software = 0,
    SystemData = 1,
    UserDataProgress = 2,  // and every other value
};

constexpr std::uint32_t kDataPolls = 50;
constexpr std::uint32_t kDataBytesPerReport = 63;

bool BlockWrite(std::uint8_t progressKind, RegionType region, std::uint16_t offset, const std::uint8_t* data,
                std::uint16_t length);
bool BlockRead(RegionType region, std::uint16_t offset, std::uint8_t* dest, std::uint16_t length);

// The whole part of done / total x 100, as the progress captions show it.
std::uint16_t ProgressPercent(std::uint32_t done, std::uint32_t total);

}  // namespace vz
