// Sleeps of the simulated bus that end on time, to well under a frame.
#pragma once

#include <chrono>

namespace sim {

// Returns at the given time or just after. A frame's end must not slip into
// the next frame: where the usual sleep counts in whole milliseconds
// (Windows, and Wine's timers on Linux), it would end up to one or two ms
// late, and where it spins for the remainder it would take a whole core.
void SleepUntil(std::chrono::steady_clock::time_point when);

}  // namespace sim
