// The 10-byte point record shared by the point database and the user point
// area: latitude and longitude as big-endian binary32 arc seconds, then two
// attribute bytes whose meaning is the device's.
#pragma once

#include <cstdint>

namespace vz {

constexpr int kPointRecordSize = 10;

struct PointRecord {
    std::uint8_t bytes[kPointRecordSize];
};

}  // namespace vz
