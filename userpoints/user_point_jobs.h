// The user point jobs behind "Read User Data", "Write User Data" and
// "Erase All User Data".
#pragma once

namespace vz {

bool ReadUserData();
bool WriteUserData();
bool EraseAllUserData();

}  // namespace vz
