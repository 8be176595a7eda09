// The records of an OV2 file, the POI lists of navigation devices: a type
// byte, then little-endian 32-bit fields. For this folder only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vz {

// Deleted (0): type, length; stepped over. Index (1): type, the length of
// the records it covers, then a box of four coordinates: 21 bytes, after
// which the records it covers follow. Simple point (2): type, length,
// longitude, latitude (hundred-thousandths of a degree), then the name up
// to its terminating zero; the length counts all of it.
constexpr unsigned char kOv2Deleted = 0;
constexpr unsigned char kOv2Skipper = 1;
constexpr unsigned char kOv2SimplePoint = 2;
constexpr std::size_t kOv2SkipperSize = 21;
constexpr std::size_t kOv2LengthHeaderSize = 5;
constexpr std::size_t kOv2PointHeaderSize = 13;
constexpr double kOv2UnitsPerDegree = 100000.0;

}  // namespace vz
