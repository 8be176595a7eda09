// Finding, opening and closing the VUZUZOD, and keeping the link in step
// with the devices that come and go.
#pragma once

#include "platform/types.h"

namespace vz {

constexpr unsigned short kVuzuzodVendorId = 0x0483;
constexpr unsigned short kVuzuzodProductId = 0x0000;

// Opens the first present interface with the VUZUZOD's ids; on success
// hDevice is open and devicePath holds its path.
bool FindAndOpenDevice();
// Closes the device and stops the given listener thread (may be null).
void CloseDeviceLink(plat::ThreadHandle thread);
bool IsDeviceOpen();
// Called at start and on every device change: keeps a link whose device is
// still there, closes one whose device has gone, connects when unlinked;
// then shows the link state.
void RefreshDeviceLink();

}  // namespace vz
