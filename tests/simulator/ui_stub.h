// The simulator tests' stand-in for the user interface: it only counts the
// device change announcements.
#pragma once

#include <atomic>

extern std::atomic<int> g_deviceChangeCount;
