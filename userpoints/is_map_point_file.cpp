/*
 * Tells whether the file name selects one of the map formats.
 */
#include "formats/map_formats.h"
#include "userpoints/user_point_file.h"

namespace vz {

bool IsMapPointFile(const char* szFile) { return ChooseMapFormat(szFile).ok; }

}  // namespace vz
