#include "formats/format_support.h"

namespace vz {

std::string DescribePlace(const SourcePlace& place) {
    std::string text = std::string(place.unit) + " " + std::to_string(place.number);
    if (place.point != 0) text += ", point " + std::to_string(place.point);
    return text;
}

}  // namespace vz
