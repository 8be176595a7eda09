// The job lock of a device that is reached through a device node (a hidraw
// node on Linux): an advisory lock on the node itself.
#pragma once

#include <cstdint>

#include "platform/hid.h"

namespace plat {

// Taken, Busy, Refused (the node is there but this program may not open it,
// or it is no device node) or Unavailable (no node at that path: the device
// is gone). See TakeDeviceJobLock in platform/hid.h.
JobLockResult TakeDeviceNodeLock(const char* nodePath, DeviceJobLockHandle* lock, char* refusal,
                                 std::uint32_t refusalSize);
// Null does nothing.
void ReleaseDeviceNodeLock(DeviceJobLockHandle lock);

}  // namespace plat
