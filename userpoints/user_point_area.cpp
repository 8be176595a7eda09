#include "userpoints/user_point_area.h"

#include <cstdio>

#include "core/show_error_box.h"
#include "protocol/block_transfer.h"

namespace vz {

std::uint16_t UserPointCount(const std::uint8_t* countBytes) {
    return static_cast<std::uint16_t>(countBytes[0] * 256 + countBytes[1]);
}

void StoreUserPointCount(std::uint8_t* countBytes, std::uint16_t count) {
    countBytes[0] = static_cast<std::uint8_t>(count >> 8);
    countBytes[1] = static_cast<std::uint8_t>(count);
}

bool ReadUserPointCount(std::uint8_t* countBytes, std::uint16_t* count, const char* outcome) {
    if (!BlockRead(kRegionUserPoints, 0, countBytes, kUserCountSize)) return false;
    *count = UserPointCount(countBytes);
    if (*count > MAX_USER_POINTS) {
        char text[160];
        std::snprintf(text, sizeof text, "The VUZUZOD reports %u user points, more than the %u it can hold. %s",
                      static_cast<unsigned>(*count), static_cast<unsigned>(MAX_USER_POINTS), outcome);
        ShowErrorBox(text);
        return false;
    }
    return true;
}

}  // namespace vz
