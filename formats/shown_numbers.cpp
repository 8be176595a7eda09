/*
 * Turns numbers into text for messages: ShownDecimal puts the translated decimal separator in
 * place of each '.', and ShownDegrees applies it to FormatDegrees' text and gives words for
 * infinities.
 */
#include <cmath>

#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

std::string ShownDecimal(std::string number) {
    const std::string separator = plat::TrC("decimal separator", ".");
    // The search resumes after the separator just put in, so a separator that holds a '.' is not
    // replaced again; with "," as separator, "12.5" becomes "12,5".
    for (std::size_t at = number.find('.'); at != std::string::npos; at = number.find('.', at + separator.size()))
        number.replace(at, 1, separator);
    return number;
}

std::string ShownDegrees(float arcSeconds) {
    if (std::isinf(arcSeconds)) return arcSeconds < 0 ? plat::Tr("-infinity") : plat::Tr("infinity");
    return ShownDecimal(FormatDegrees(arcSeconds));
}

}  // namespace vz
