/*
 * Packs a point into a PointRecord: latitude and longitude as big-endian binary32 in bytes 0 to 7,
 * the two attributes in bytes 8 and 9, and every other byte zero.
 */
#include <bit>

#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Writes the most significant byte first, matching LoadBigEndianFloat, so the same bits read back
// on any host.
void StoreBigEndianFloat(std::uint8_t* bytes, float value) {
    auto bits = std::bit_cast<std::uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(bits >> 24);
    bytes[1] = static_cast<std::uint8_t>(bits >> 16);
    bytes[2] = static_cast<std::uint8_t>(bits >> 8);
    bytes[3] = static_cast<std::uint8_t>(bits);
}

}  // namespace

PointRecord MakePointRecord(float latitude, float longitude, std::uint8_t attribute1, std::uint8_t attribute2) {
    PointRecord record{};
    StoreBigEndianFloat(record.bytes, latitude);
    StoreBigEndianFloat(record.bytes + 4, longitude);
    record.bytes[8] = attribute1;
    record.bytes[9] = attribute2;
    return record;
}

}  // namespace vz
