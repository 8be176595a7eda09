#include "simulator/bus/precise_sleep.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sim {

#ifdef _WIN32

namespace {

// The kernel's own delay takes 100 ns units; Sleep rounds to milliseconds.
using DelayExecution = long(WINAPI*)(BOOLEAN alertable, const LARGE_INTEGER* interval);

DelayExecution LoadDelay() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return nullptr;
    return reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtDelayExecution")));
}

}  // namespace

void SleepUntil(std::chrono::steady_clock::time_point when) {
    static const DelayExecution delay = LoadDelay();
    for (;;) {
        auto left = when - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        if (!delay) {
            std::this_thread::sleep_until(when);
            return;
        }
        // Negative: a time from now rather than a time of day.
        LARGE_INTEGER interval;
        interval.QuadPart = -std::max<long long>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);
        delay(FALSE, &interval);
    }
}

#else

void SleepUntil(std::chrono::steady_clock::time_point when) { std::this_thread::sleep_until(when); }

#endif

}  // namespace sim
