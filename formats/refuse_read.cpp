/*
 * Builds a MapReadResult that holds only the refusal message, with every other field left at its
 * default.
 */
#include "formats/format_support.h"

namespace vz {

MapReadResult RefuseRead(std::string message) {
    MapReadResult result;
    result.message = std::move(message);
    return result;
}

}  // namespace vz
