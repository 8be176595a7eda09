#include "formats/map_coordinates.h"

namespace vz {

// The one conversion from a file's degrees to a record's arc seconds. The
// writers search for text that comes back through exactly this, so any
// change here changes what every written file holds.
float ConvertDegreesToArcSeconds(double degrees) { return static_cast<float>(degrees * kArcSecondsPerDegree); }

}  // namespace vz
