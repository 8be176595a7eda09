/*
 * Gives the simulator tests a user-interface notify hook that only counts device change
 * announcements, in an atomic so a test can read the count from any thread.
 */
#include "tests/simulator/ui_stub.h"

#include "platform/ui.h"

std::atomic<int> g_deviceChangeCount{0};

namespace plat {

void NotifyDeviceChange() { ++g_deviceChangeCount; }

}  // namespace plat
