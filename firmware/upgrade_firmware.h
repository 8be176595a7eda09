// The firmware upgrade behind the "Software/Language" button.
#pragma once

namespace vz {

bool UpgradeFirmware();

}  // namespace vz
