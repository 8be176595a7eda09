// Lets a test see and shorten the sleeps of the system: with a hook set,
// plat::Sleep calls it instead of sleeping.
#pragma once

#include <cstdint>

namespace plat {

using SleepHook = void (*)(std::uint32_t ms);
// Returns the hook that was set before; null restores real sleeping.
SleepHook SetSleepHook(SleepHook hook);

}  // namespace plat
