/*
 * Reads a record's coordinates: the latitude from bytes 0 to 3 and the longitude from bytes 4 to
 * 7, each a big-endian binary32.
 */
#include <bit>

#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Joins the bytes most significant first, so the bits do not depend on the host's byte order.
float LoadBigEndianFloat(const std::uint8_t* bytes) {
    std::uint32_t bits = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
    return std::bit_cast<float>(bits);
}

}  // namespace

float DecodeLatitude(const PointRecord& record) { return LoadBigEndianFloat(record.bytes); }

float DecodeLongitude(const PointRecord& record) { return LoadBigEndianFloat(record.bytes + 4); }

}  // namespace vz
