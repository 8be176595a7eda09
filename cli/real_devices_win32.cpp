#include "cli/real_devices.h"
#include "platform/win32/win32_hid.h"

namespace cli {

// Windows lists a device by its interface; one that does not open is told
// for a VUZUZOD by the USB devices that SetupAPI lists (ListAttachedDevices
// asks them), with no other check here.
RealDevices ChooseRealDevices() { return {&vz_win32::kWin32Hid, nullptr}; }

}  // namespace cli
