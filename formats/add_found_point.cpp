#include <charconv>
#include <cmath>

#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// A coordinate as the file gave it, near enough for a message.
std::string DescribeNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Empty when the coordinate may stand on a map.
std::string CheckCoordinate(const char* name, double degrees, double limit) {
    if (!std::isfinite(degrees)) {
        return std::string("the ") + name + " is " + DescribeNumber(degrees) + ", not a number of degrees";
    }
    if (std::fabs(degrees) > limit) {
        return std::string("the ") + name + " " + DescribeNumber(degrees) + " is out of range (-" +
               DescribeNumber(limit) + " to " + DescribeNumber(limit) + " degrees)";
    }
    return {};
}

}  // namespace

bool AddFoundPoint(MapReadResult& result, const MapReadOptions& options, const FoundPoint& point,
                   const SourcePlace& place) {
    std::string fault = CheckCoordinate("latitude", point.latitude, kMaxLatitudeDegrees);
    if (fault.empty()) fault = CheckCoordinate("longitude", point.longitude, kMaxLongitudeDegrees);
    if (fault.empty() && result.records.size() >= options.maxPoints) {
        fault = "the file has more points than the " + std::to_string(options.maxPoints) + " that can be taken";
    }
    if (fault.empty() && result.records.size() >= kMaxMapFilePoints) {
        fault = "the file has more points than the " + std::to_string(kMaxMapFilePoints) + " a map file may hold";
    }
    if (!fault.empty()) {
        result = RefuseRead(DescribePlace(place) + ": " + fault + ".");
        return false;
    }
    result.records.push_back(MakePointRecord(ConvertDegreesToArcSeconds(point.latitude),
                                             ConvertDegreesToArcSeconds(point.longitude), point.attribute1,
                                             point.attribute2));
    return true;
}

}  // namespace vz
