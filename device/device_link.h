// Finding, opening and closing the VUZUZOD, and telling whether a link is
// still alive.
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
// False when the linked device has gone, or came back under the same path
// with its old handle dead and its listener ended.
bool IsLinkAlive();

}  // namespace vz
