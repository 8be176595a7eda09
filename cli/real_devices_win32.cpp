#include "cli/real_devices.h"
#include "platform/win32/win32_hid.h"

namespace cli {

// Windows lists a device by its interface; one that does not open cannot be
// told for a VUZUZOD, and is left out.
RealDevices ChooseRealDevices() { return {&vz_win32::kWin32Hid, nullptr}; }

}  // namespace cli
