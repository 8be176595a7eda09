/*
 * Reads the two-byte, high-byte-first record count at the start of the user point area and
 * converts it to and from a number. Counts above MAX_USER_POINTS are reported instead of returned
 * as usable, so callers never size a transfer past the area.
 */
#include "userpoints/user_point_area.h"

#include "core/fill_text.h"
#include "platform/translation.h"

#include "protocol/block_transfer.h"

namespace vz {

std::uint16_t UserPointCount(const std::uint8_t* countBytes) {
    // Bytes 0x03, 0x33 give 3 * 256 + 51 = 819.
    return static_cast<std::uint16_t>(countBytes[0] * 256 + countBytes[1]);
}

void StoreUserPointCount(std::uint8_t* countBytes, std::uint16_t count) {
    countBytes[0] = static_cast<std::uint8_t>(count >> 8);
    countBytes[1] = static_cast<std::uint8_t>(count);
}

UserCountRead ReadUserPointCount(std::uint8_t* countBytes, std::uint16_t* count) {
    if (!BlockRead(RegionType::UserPoints, 0, countBytes, kUserCountSize, kNoStop)) return UserCountRead::Failed;
    *count = UserPointCount(countBytes);
    // A count of 820 comes back as BeyondArea, with *count still set so the message can show it.
    return *count > MAX_USER_POINTS ? UserCountRead::BeyondArea : UserCountRead::Ok;
}

bool PeekUserPointCount(std::uint16_t* count) {
    std::uint8_t countBytes[kUserCountSize];
    if (!BlockReadQuietly(RegionType::UserPoints, 0, countBytes, kUserCountSize)) return false;
    *count = UserPointCount(countBytes);
    return *count <= MAX_USER_POINTS;
}

std::string CountBeyondAreaText(std::uint16_t count) {
    return FillText(plat::Tr("The VUZUZOD reports %u user points, more than the %u it can hold."),
                      static_cast<unsigned>(count), static_cast<unsigned>(MAX_USER_POINTS));
}

}  // namespace vz
