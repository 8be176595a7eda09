#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

#include "cli/stop_requests.h"

namespace cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Watcher {
    sigset_t taken;
    std::thread thread;
    std::atomic<bool> done{false};
};

Watcher& W() {
    static Watcher watcher;
    return watcher;
}

// A thread started before ours (a runtime's own) does not block the
// signals: one delivered there is noted here, and the watcher takes it at
// its next tick.
std::atomic<unsigned> g_arrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void NoteArrival(int signal) { g_arrived.fetch_or(1u << signal); }

bool IsIgnored(int signal) {
    struct sigaction now {};
    return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// A second stop before any job began: the run is stuck before the device
// (a terminal that stdin waits on, a lock that another run holds), and the
// signal does what it always did.
void EndAsTheSignalWould(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signal, &standard, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
}

void Take(int signal, const bool stoppedBefore) {
    TakeStopSignal(signal == SIGINT ? StopSignal::Interrupt : StopSignal::Terminate);
    if (stoppedBefore && !HasJobBegun()) EndAsTheSignalWould(signal);
}

// Wakes often: the stop asked for must outlast a job start that clears it.
void Watch() {
    const timespec tick{0, 20'000'000};
    while (!W().done) {
        siginfo_t info;
        const int signal = ::sigtimedwait(&W().taken, &info, &tick);
        if (signal > 0) Take(signal, IsStopRequested());
        const unsigned arrived = g_arrived.exchange(0);
        for (int s : kStopSignals)
            if (arrived & (1u << s)) Take(s, IsStopRequested());
        KeepStopRequested();
    }
}

}  // namespace

void StartStopSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    sigemptyset(&W().taken);
    struct sigaction note {};
    note.sa_handler = NoteArrival;
    note.sa_flags = SA_RESTART;
    sigfillset(&note.sa_mask);
    for (int signal : kStopSignals) {
        if (IsIgnored(signal)) continue;
        sigaddset(&W().taken, signal);
        ::sigaction(signal, &note, nullptr);
    }
    // Blocked here, the signals wait for the watcher in every thread started
    // from now on, and in the children of --all until they take them.
    ::pthread_sigmask(SIG_BLOCK, &W().taken, nullptr);
    W().thread = std::thread(Watch);
}

void EndStopSignals() {
    if (!W().thread.joinable()) return;
    W().done = true;
    W().thread.join();
}

}  // namespace cli
