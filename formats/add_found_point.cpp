/*
 * Checks one point a map reader found before it joins the result: its latitude, then its
 * longitude, must be finite and within its limit, and the result must hold fewer points than both
 * the caller's maxPoints and the map file's own cap. The first fault found replaces the whole
 * result with a refusal that names the place in the file. Otherwise the point is stored in arc
 * seconds with its two attributes.
 */
#include <charconv>
#include <cmath>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// A coordinate as the file gave it, near enough for a message.
std::string DescribeNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? plat::Tr("-infinity") : plat::Tr("infinity");
    char buffer[32];
    // to_chars with no format writes the shortest text that reads back as the same double; 32
    // bytes hold any of them.
    return ShownDecimal(std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr));
}

enum class Coordinate { Latitude, Longitude };

// Empty when the coordinate may stand on a map.
std::string CheckCoordinate(Coordinate which, double degrees, double limit) {
    const bool latitude = which == Coordinate::Latitude;
    // NaN must be caught here: fabs(NaN) > limit is false, so the range test alone would let it
    // pass.
    if (!std::isfinite(degrees)) {
        return FillText(latitude ? plat::Tr("the latitude is %s, not a number of degrees")
                                 : plat::Tr("the longitude is %s, not a number of degrees"),
                        DescribeNumber(degrees).c_str());
    }
    if (std::fabs(degrees) > limit) {
        return FillText(latitude ? plat::Tr("the latitude %s is out of range (-%s to %s degrees)")
                                 : plat::Tr("the longitude %s is out of range (-%s to %s degrees)"),
                        DescribeNumber(degrees).c_str(), DescribeNumber(limit).c_str(), DescribeNumber(limit).c_str());
    }
    return {};
}

}  // namespace

bool AddFoundPoint(MapReadResult& result, const MapReadOptions& options, const FoundPoint& point,
                   const SourcePlace& place) {
    std::string fault = CheckCoordinate(Coordinate::Latitude, point.latitude, kMaxLatitudeDegrees);
    if (fault.empty()) fault = CheckCoordinate(Coordinate::Longitude, point.longitude, kMaxLongitudeDegrees);
    // Tested before the push: with maxPoints 3, a fourth point finds size 3 and is refused.
    if (fault.empty() && result.records.size() >= options.maxPoints) {
        fault = FillText(plat::Tr("the file has more points than the %zu that can be taken"), options.maxPoints);
    }
    if (fault.empty() && result.records.size() >= kMaxMapFilePoints) {
        fault = FillText(plat::Tr("the file has more points than the %zu a map file may hold"), kMaxMapFilePoints);
    }
    if (!fault.empty()) {
        // TRANSLATORS: where in the file (such as "line 12"), then what is wrong there.
        result = RefuseRead(FillText(plat::Tr("%s: %s."), DescribePlace(place).c_str(), fault.c_str()));
        return false;
    }
    result.records.push_back(MakePointRecord(ConvertDegreesToArcSeconds(point.latitude),
                                             ConvertDegreesToArcSeconds(point.longitude), point.attribute1,
                                             point.attribute2));
    return true;
}

}  // namespace vz
