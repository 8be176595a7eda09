// Lets a test see and shorten the sleeps of the system: with a hook set,
// plat::Sleep calls it instead of sleeping. A test can also see whether the
// fine timer is asked for (BeginFastPolling) at the time of a sleep.
#pragma once

#include <cstdint>

namespace plat {

using SleepHook = void (*)(std::uint32_t ms);
// Returns the hook that was set before; null restores real sleeping.
SleepHook SetSleepHook(SleepHook hook);

// How many BeginFastPolling calls are not yet ended.
std::uint32_t FastPollingDepth();

}  // namespace plat
