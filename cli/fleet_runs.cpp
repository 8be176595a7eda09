#include "cli/fleet_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "cli/output_pattern.h"
#include "cli/stop_requests.h"
#include "cli/terminal.h"
#include "platform/console/console_ui.h"
#include "platform/ui.h"

namespace cli {

namespace {

std::string Devices(std::size_t n) { return std::to_string(n) + (n == 1 ? " VUZUZOD" : " VUZUZODs"); }

// Waits until every device in `waiting` is back, the time is up or a stop
// is asked for; those back are taken in their new form.
std::vector<std::size_t> WaitUntilBack(std::vector<FleetDevice>& devices, std::vector<std::size_t> waiting,
                                       const FindDeviceAgain& findAgain) {
    std::vector<std::size_t> back;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRetryWaitSeconds);
    for (;;) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            std::optional<FleetDevice> again = findAgain ? findAgain(devices[*it]) : devices[*it];
            if (!again) {
                ++it;
                continue;
            }
            devices[*it] = *again;
            back.push_back(*it);
            it = waiting.erase(it);
        }
        if (waiting.empty() || IsStopRequested() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return back;
}

}  // namespace

bool ConfirmFleetRun(const Options& options, std::size_t devices, bool* yes) {
    *yes = options.yes;
    std::string question;
    const char* title = "";
    switch (options.spec->command) {
        case Command::Firmware:
            question = "Download the firmware of " + options.file + " to " + Devices(devices) + "?";
            title = "Upgrade Software";
            break;
        case Command::Database:
            question = "Download the point database of " + options.file + " to " + Devices(devices) + "?";
            title = "Upgrade System Data";
            break;
        case Command::ErasePoints:
            question = "Delete ALL User Data on " + Devices(devices) + "?";
            title = "Delete User Data";
            break;
        default: return true;  // the job asks nothing
    }
    if (options.yes) return true;
    // The devices' own processes cannot ask: their stdin is not the terminal.
    console::Answers answers;
    answers.interactive = StdinIsTerminal();
    console::configure(answers);
    const int answer = plat::ShowMessageBox(nullptr, question.c_str(), title,
                                            plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
    if (answer != plat::kAnswerOk) {
        console::fail("not confirmed; nothing was done on any of the " + Devices(devices) + ".");
        return false;
    }
    *yes = true;
    return true;
}

std::optional<std::vector<std::string>> FleetOutputFiles(const Options& options,
                                                          const std::vector<FleetDevice>& devices) {
    std::vector<std::string> files;
    if (!options.outputPattern) return files;
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AttachedDevice& d = devices[i].device;
        std::string refusal;
        std::optional<std::string> file = ExpandOutputPattern(*options.outputPattern, {i + 1, d.serial, d.port}, &refusal);
        if (!file) {
            console::fail("--output " + *options.outputPattern + ": " + refusal + " (" + std::to_string(i + 1) + ", " +
                          d.path + "). Nothing was done on any device.");
            return std::nullopt;
        }
        auto [at, fresh] = taken.emplace(*file, i);
        if (!fresh) {
            console::fail("--output " + *options.outputPattern + " gives devices " + std::to_string(at->second + 1) +
                          " and " + std::to_string(i + 1) + " the one file " + *file +
                          ". Nothing was done on any device.");
            return std::nullopt;
        }
        files.push_back(*file);
    }
    return files;
}

std::vector<FleetRun> RunFleet(const Options& options, std::vector<FleetDevice> devices,
                               const std::function<std::vector<std::string>(std::size_t, const FleetDevice&)>& args,
                               const std::function<std::string(std::size_t)>& label, const LineSink& onLine,
                               const FindDeviceAgain& findAgain) {
    std::vector<FleetRun> runs(devices.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < devices.size(); ++i) pending.push_back(i);
    for (int round = 0;; ++round) {
        std::vector<std::vector<std::string>> arguments;
        for (std::size_t i : pending) arguments.push_back(args(i, devices[i]));
        ChildPacing pacing;
        pacing.atOnce = options.jobs;
        pacing.onStart = [&](std::size_t k) {
            const int tries = runs[pending[k]].tries + 1;
            console::note(label(pending[k]) +
                          (tries == 1 ? "started" : "try " + std::to_string(tries) + " of " +
                                                        std::to_string(options.retry + 1) + " started"));
        };
        const std::vector<ChildResult> results =
            RunSelf(arguments, [&](std::size_t k, const std::string& line) { onLine(pending[k], line); }, pacing);
        std::vector<std::size_t> failed;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            FleetRun& run = runs[pending[k]];
            run.result = results[k];
            run.seconds += results[k].seconds;
            if (results[k].started) ++run.tries;
            if (results[k].exitCode != 0) failed.push_back(pending[k]);
        }
        if (failed.empty() || round >= options.retry || IsStopRequested()) break;
        for (std::size_t i : failed)
            console::note(label(i) + "failed; waiting up to " + std::to_string(kRetryWaitSeconds) +
                          " s for it to be back for try " + std::to_string(runs[i].tries + 1) + " of " +
                          std::to_string(options.retry + 1) + " (re-plug it if it needs it)");
        pending = WaitUntilBack(devices, failed, findAgain);
        for (std::size_t i : failed)
            if (std::find(pending.begin(), pending.end(), i) == pending.end())
                console::note(label(i) + "not back within " + std::to_string(kRetryWaitSeconds) +
                              " s; not tried again");
        if (pending.empty()) break;
    }
    return runs;
}

std::string FleetDeviceName(const AttachedDevice& device) {
    return device.port.empty() ? device.path : "port " + device.port;
}

void PrintFleetTable(const std::vector<FleetDevice>& devices, const std::vector<FleetRun>& runs,
                     const std::vector<std::string>& outcomes) {
    std::size_t width = 6;
    for (const FleetDevice& d : devices) width = std::max(width, FleetDeviceName(d.device).size());
    auto padded = [width](std::string name) { return name.append(width - name.size(), ' '); };
    console::note("   #  " + padded("device") + "  seconds  tries  outcome");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "  %7.1f  %5d  ", runs[i].seconds, runs[i].tries);
        char number[32];
        std::snprintf(number, sizeof number, "%4zu  ", i + 1);
        console::note(number + padded(FleetDeviceName(devices[i].device)) + numbers + outcomes[i]);
    }
}

}  // namespace cli
