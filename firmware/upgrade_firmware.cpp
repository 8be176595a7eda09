#include "firmware/upgrade_firmware.h"

namespace vz {

// Not built yet: the button does nothing.
bool UpgradeFirmware() { return false; }

}  // namespace vz
