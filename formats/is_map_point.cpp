#include <cmath>

#include "formats/map_coordinates.h"

namespace vz {

bool IsMapPoint(const PointRecord& record) {
    // Compared in arc seconds: 90 and 180 degrees are exact there, and a
    // NaN fails both comparisons.
    float latitude = std::fabs(DecodeLatitude(record));
    float longitude = std::fabs(DecodeLongitude(record));
    return latitude <= kMaxLatitudeDegrees * kArcSecondsPerDegree &&
           longitude <= kMaxLongitudeDegrees * kArcSecondsPerDegree;
}

}  // namespace vz
