// The program reaches either real devices or the simulated VUZUZOD through
// platform/hid.h; which one is chosen once, before the HID library is loaded.
#pragma once

namespace cli {

enum class HidBackend { Real, Simulated };

// False when this build has no backend for real devices.
bool HaveRealDevices();
void UseHidBackend(HidBackend backend);

}  // namespace cli
