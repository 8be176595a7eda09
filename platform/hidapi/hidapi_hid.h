// The HID calls on hidapi: the table a program chooses with
// plat::UseHidBackend for real devices on Linux.
//
// Loading the library starts a thread that watches for device changes and
// calls plat::NotifyDeviceChange() from there; freeing it stops the thread.
#pragma once

#include "platform/hid.h"

namespace vz_hidapi {

extern const plat::HidBackend kHidapiHid;

// Whether hidapi lists a device with the VUZUZOD's own ids at path: known
// without opening it, so a VUZUZOD that this user may not open is still
// told for one.
bool ListsAsVuzuzod(const char* path);

}  // namespace vz_hidapi
