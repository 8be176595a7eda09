#include "cli/stop_requests.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/app_state.h"
#include "platform/console/console_output.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

struct Requests {
    std::atomic<bool> download{false};
    std::atomic<bool> underWay{false};
    std::atomic<bool> begun{false};
    std::atomic<bool> requested{false};
    std::atomic<int> taken{0};
    std::mutex mutex;  // the hooks and the time of the last warning
    std::map<int, std::function<void()>> hooks;
    int nextHook = 1;
    bool warned = false;
    Clock::time_point warnedAt;
};

Requests& R() {
    static Requests requests;
    return requests;
}

// Written also with --quiet: the user pressed a key and must hear what it did.
void Say(const std::string& line) { console::Output().errorLine(line); }

// Expects the mutex held.
void RequestStop() {
    if (R().requested.exchange(true)) return;
    vz::g_app.bStopJob = true;
    const bool asking = console::Output().asking();
    // A question open, or one still to come: nothing has been sent for it,
    // and it is not confirmed.
    console::Output().cancelQuestion();
    Say(asking          ? plat::Tr("Stopping: the question is not confirmed.")
        : R().underWay ? plat::Tr("Stopping: the job ends at its next safe point.")
                       : plat::Tr("Stopping before the job begins."));
    for (auto& [id, hook] : R().hooks) hook();
}

}  // namespace

void SetDownloadCommand(bool download) { R().download = download; }
void SetJobUnderWay(bool underWay) {
    if (underWay) R().begun = true;
    R().underWay = underWay;
}
bool IsJobUnderWay() { return R().underWay; }
bool HasJobBegun() { return R().begun; }

namespace {

// Expects the mutex held.
void ApplyRule(StopSignal signal) {
    if (R().requested) return;
    // While a question waits, nothing is under way on the device yet.
    if (signal == StopSignal::Interrupt && R().download && R().underWay && !console::Output().asking()) {
        const Clock::time_point now = Clock::now();
        if (!R().warned || now - R().warnedAt > std::chrono::seconds(kSecondInterruptSeconds)) {
            R().warned = true;
            R().warnedAt = now;
            Say(console::Format(plat::Tr("Ctrl-C: stopping the download now leaves the VUZUZOD needing the whole "
                                         "download again. Press Ctrl-C again within %d seconds to stop it; it goes "
                                         "on meanwhile."),
                                static_cast<int>(kSecondInterruptSeconds)));
            return;
        }
    }
    RequestStop();
}

}  // namespace

void TakeStopSignal(StopSignal signal) {
    std::lock_guard hold(R().mutex);
    ApplyRule(signal);
    // Counted once applied: whoever waits for the count finds its effect.
    ++R().taken;
}

int StopSignalsTaken() { return R().taken; }

bool IsStopRequested() { return R().requested; }

void KeepStopRequested() {
    if (R().requested) vz::g_app.bStopJob = true;
}

int AddStopHook(std::function<void()> hook) {
    std::lock_guard hold(R().mutex);
    if (R().requested) hook();
    const int id = R().nextHook++;
    R().hooks.emplace(id, std::move(hook));
    return id;
}

void RemoveStopHook(int id) {
    std::lock_guard hold(R().mutex);
    R().hooks.erase(id);
}

}  // namespace cli
