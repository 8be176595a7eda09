// The user point area of the VUZUZOD: its size, its capacity and the
// big-endian record count at its start.
#pragma once

#include <cstdint>

#include "core/point_record.h"

namespace vz {

constexpr std::uint16_t kUserAreaSize = 8192;
constexpr std::uint16_t MAX_USER_POINTS = 819;  // 2 + 819 x 10 fills the area exactly
constexpr std::uint16_t kUserCountSize = 2;

std::uint16_t UserPointCount(const std::uint8_t* countBytes);
void StoreUserPointCount(std::uint8_t* countBytes, std::uint16_t count);

// Reads the record count at the start of the area into countBytes (2 bytes)
// and *count. A count the area cannot hold is refused with a box that ends
// in outcome ("Nothing was read."): reading or writing by it would run past
// the area and our buffers.
bool ReadUserPointCount(std::uint8_t* countBytes, std::uint16_t* count, const char* outcome);

}  // namespace vz
