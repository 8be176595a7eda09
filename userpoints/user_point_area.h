// The user point area of the VUZUZOD: its size, its capacity and the
// big-endian record count at its start.
#pragma once

#include <cstdint>
#include <string>

#include "core/point_record.h"

namespace vz {

constexpr std::uint16_t kUserAreaSize = 8192;
constexpr std::uint16_t MAX_USER_POINTS = 819;  // 2 + 819 x 10 fills the area exactly
constexpr std::uint16_t kUserCountSize = 2;

std::uint16_t UserPointCount(const std::uint8_t* countBytes);
void StoreUserPointCount(std::uint8_t* countBytes, std::uint16_t count);

enum class UserCountRead {
    Ok,
    Failed,      // the transfer failed, and has said so
    BeyondArea,  // more than the area holds: reading or writing by it would run past the area and our buffers
};

// Reads the record count at the start of the area into countBytes (2 bytes)
// and *count.
UserCountRead ReadUserPointCount(std::uint8_t* countBytes, std::uint16_t* count);
// The count for the point gauge, read without a caption, bar or box; false
// when it could not be read or is beyond the area.
bool PeekUserPointCount(std::uint16_t* count);
// What to tell the user of a count beyond the area, in the owner's language;
// the caller adds what it did.
std::string CountBeyondAreaText(std::uint16_t count);

}  // namespace vz
