// The HID calls on Windows: the table that vuzuzod-toolbox.exe chooses with
// plat::UseHidBackend.
#pragma once

#include "platform/hid.h"

namespace vz_win32 {

extern const plat::HidBackend kWin32Hid;

}  // namespace vz_win32
