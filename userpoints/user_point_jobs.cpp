#include "userpoints/user_point_jobs.h"

namespace vz {

// Not built yet: the buttons do nothing.
bool ReadUserData() { return false; }
bool WriteUserData() { return false; }
bool EraseAllUserData() { return false; }

}  // namespace vz
