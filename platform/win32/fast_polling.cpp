// The fine timer on Windows. A 1 ms sleep lasts a whole timer tick (often
// 15.6 ms) unless the process asks for 1 ms resolution, and every report
// poll, and so every block transfer, would then take many times as long as
// the device needs. Windows 11 also stops honouring the request while the
// process's windows are minimised or covered, unless the process opts out
// of that throttling. Both cost power, so both hold only while reports are
// being polled.
#include <windows.h>

#include <mutex>

#include "platform/kernel.h"
#include "platform/posix/sleep_hook.h"
#include "platform/win32/system_dlls.h"

namespace plat {

namespace {

using TimePeriodFn = UINT(WINAPI*)(UINT);
using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// The timer library is loaded from the system folder when first needed and
// kept; the throttling switch is looked up, since Windows 7 has none.
struct TimerCalls {
    TimePeriodFn beginPeriod;
    TimePeriodFn endPeriod;
    SetProcessInformationFn setProcessInformation;
};

const TimerCalls& Calls() {
    static const TimerCalls calls = [] {
        HMODULE timer = vz_win32::LoadSystemDll("winmm.dll");
        HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
        return TimerCalls{Lookup<TimePeriodFn>(timer, "timeBeginPeriod"), Lookup<TimePeriodFn>(timer, "timeEndPeriod"),
                          Lookup<SetProcessInformationFn>(kernel, "SetProcessInformation")};
    }();
    return calls;
}

// Windows before 11 know no such throttling and refuse the request; that is
// of no consequence.
void ExemptTimerFromThrottling(bool exempt) {
    if (!Calls().setProcessInformation) return;
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    // Named in the control mask and clear in the state mask: never throttled.
    // Named in neither: the system decides again.
    state.ControlMask = exempt ? PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION : 0;
    state.StateMask = 0;
    Calls().setProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

constexpr UINT kFinePeriodMs = 1;

std::mutex depthMutex;
std::uint32_t depth = 0;
bool periodGranted = false;

}  // namespace

void BeginFastPolling() {
    std::lock_guard hold(depthMutex);
    if (depth++ > 0) return;
    ExemptTimerFromThrottling(true);
    periodGranted = Calls().beginPeriod && Calls().beginPeriod(kFinePeriodMs) == TIMERR_NOERROR;
}

void EndFastPolling() {
    std::lock_guard hold(depthMutex);
    if (depth == 0 || --depth > 0) return;
    if (periodGranted) Calls().endPeriod(kFinePeriodMs);
    periodGranted = false;
    ExemptTimerFromThrottling(false);
}

std::uint32_t FastPollingDepth() {
    std::lock_guard hold(depthMutex);
    return depth;
}

}  // namespace plat
