#include <cstdio>

#include "userpoints/user_point_file.h"

namespace vz {

namespace {

void StoreBigEndian32(std::uint8_t* bytes, unsigned int value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

bool ParseUserPointLine(const char* line, PointRecord* record) {
    // Widths are maxima: 8, 8, 2 and 2 digits, blanks allowed before each
    // group, either case; whatever follows the twentieth digit (a carriage
    // return too) is ignored. The line is zero-terminated, so the scan
    // cannot run past it.
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(line, "%8x%8x%2x%2x", &a, &b, &c, &d) != 4) return false;
    StoreBigEndian32(record->bytes, a);
    StoreBigEndian32(record->bytes + 4, b);
    record->bytes[8] = static_cast<std::uint8_t>(c);
    record->bytes[9] = static_cast<std::uint8_t>(d);
    return true;
}

}  // namespace vz
