#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "cli/stop_requests.h"
#include "cli/stop_signals.h"

namespace cli {

namespace {

// The console's close, a logoff or a shutdown gives the process this long
// after the event before it is ended: the job stops at once and the run
// says so within it.
constexpr DWORD kClosingWaitMs = 4500;

struct Watcher {
    HANDLE ended = nullptr;       // set once the run's last word is out
    HANDLE fromParent = nullptr;  // the stop a parent of --all passes on
    std::thread thread;
};

Watcher& W() {
    static Watcher watcher;
    return watcher;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            const bool stoppedBefore = IsStopRequested();
            TakeStopSignal(StopSignal::Interrupt);
            // Pressed again before any job began: the run is stuck before the
            // device, and the key does what it always did.
            return stoppedBefore && !HasJobBegun() ? FALSE : TRUE;
        }
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            TakeStopSignal(StopSignal::Terminate);
            ::WaitForSingleObject(W().ended, kClosingWaitMs);
            return TRUE;
        default: return FALSE;
    }
}

// The event a parent of --all made inheritable for this child, named in
// VZ_STOP_EVENT; null without one or when the value is no event of ours.
HANDLE InheritedStopEvent() {
    const char* value = std::getenv("VZ_STOP_EVENT");
    if (!value || !*value) return nullptr;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value, &end, 10);
    if (*end != '\0' || number == 0) return nullptr;
    HANDLE event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    const DWORD state = ::WaitForSingleObject(event, 0);
    return state == WAIT_OBJECT_0 || state == WAIT_TIMEOUT ? event : nullptr;
}

// Wakes often: the stop asked for must outlast a job start that clears it.
void Watch() {
    bool parentHeard = false;
    for (;;) {
        HANDLE waitOn[2] = {W().ended, W().fromParent};
        const DWORD count = W().fromParent && !parentHeard ? 2 : 1;
        const DWORD woken = ::WaitForMultipleObjects(count, waitOn, FALSE, 20);
        if (woken == WAIT_OBJECT_0) return;
        if (woken == WAIT_OBJECT_0 + 1) {
            parentHeard = true;
            TakeStopSignal(StopSignal::Terminate);
        }
        KeepStopRequested();
    }
}

}  // namespace

void StartStopSignals() {
    W().ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    W().fromParent = InheritedStopEvent();
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    W().thread = std::thread(Watch);
}

void EndStopSignals() {
    if (!W().thread.joinable()) return;
    ::SetEvent(W().ended);
    W().thread.join();
}

}  // namespace cli
