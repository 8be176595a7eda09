/*
 * Turns a SourcePlace into a translated phrase for messages, such as "feature 3, point 2".
 */
#include <cstring>

#include "core/fill_text.h"
#include "formats/format_support.h"

namespace vz {

namespace {

// Any unit other than the three named falls back to "line". The unit must be a non-null C string.
const char* PlaceFormat(const char* unit) {
    if (std::strcmp(unit, "feature") == 0) return plat::Tr("feature %zu");
    if (std::strcmp(unit, "geometry") == 0) return plat::Tr("geometry %zu");
    if (std::strcmp(unit, "record") == 0) return plat::Tr("record %zu");
    return plat::Tr("line %zu");
}

}  // namespace

std::string DescribePlace(const SourcePlace& place) {
    std::string text = FillText(PlaceFormat(place.unit), place.number);
    // A point of zero means none, so only a positive point adds the second part.
    if (place.point != 0) text = FillText(plat::Tr("%s, point %zu"), text.c_str(), place.point);
    return text;
}

}  // namespace vz
