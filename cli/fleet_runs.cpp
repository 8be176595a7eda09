/*
 * Carries out --all across many devices. ConfirmFleetRun asks once the question each job would
 * have asked, and passes the answer on through *yes. FleetOutputFiles turns --output into a
 * distinct file per device before anything runs. RunFleet starts one child of this program per
 * device through RunSelf, then reruns the failed devices that WaitUntilBack finds again.
 * PrintFleetTable lines up each device's name, seconds, tries and the caller's outcome, measuring
 * width in terminal columns so that translated headings and UTF-8 names stay aligned. runs is
 * indexed like devices throughout.
 */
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
#include "platform/console/console_format.h"
#include "platform/ui.h"
#include "platform/translation.h"

namespace cli {

namespace {

// The titles of the jobs' own questions, in the jobs' words and the jobs'
// translations: a question for all devices looks as the one for one does.
const char* const kUpgradeSoftwareTitle = "Upgrade Software";
const char* const kUpgradeSystemDataTitle = "Upgrade System Data";
const char* const kDeleteUserDataTitle = "Delete User Data";

// Columns on the terminal: the bytes that continue a UTF-8 character take none.
std::size_t Columns(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "é" is the
    // two bytes C3 A9 and counts as one column. Every character counts as one column, however wide
    // it is drawn.
    std::size_t columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++columns;
    return columns;
}

// Text set to the right of `width` columns.
std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t columns = Columns(text);
    // Text already as wide as `width` or wider comes back unchanged and is never cut.
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

// Waits until every device in `waiting` is back, the time is up or a stop
// is asked for; those back are taken in their new form.
std::vector<std::size_t> WaitUntilBack(std::vector<FleetDevice>& devices, std::vector<std::size_t> waiting,
                                       const FindDeviceAgain& findAgain) {
    std::vector<std::size_t> back;
    // One deadline covers all waiting devices: kRetryWaitSeconds from the start of the wait, not a
    // separate time per device.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRetryWaitSeconds);
    for (;;) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            // Without findAgain, every device counts as back at once, in its old form.
            std::optional<FleetDevice> again = findAgain ? findAgain(devices[*it]) : devices[*it];
            if (!again) {
                ++it;
                continue;
            }
            // The device found again replaces the old entry, so the next round's arguments use its
            // new path.
            devices[*it] = *again;
            back.push_back(*it);
            it = waiting.erase(it);
        }
        // Each pass polls every device still waiting and then sleeps 250 ms. A stop request ends
        // the wait with whatever has come back so far.
        if (waiting.empty() || IsStopRequested() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The device indexes come back in the order the devices were found, not in device order.
    return back;
}

}  // namespace

bool ConfirmFleetRun(const Options& options, std::size_t devices, bool* yes) {
    *yes = options.yes;
    // The count picks the singular or plural form of each question and is also printed in it.
    const unsigned count = static_cast<unsigned>(devices);
    std::string question;
    const char* title = "";
    switch (options.spec->command) {
        case Command::Firmware:
            question = console::Format(plat::TrN("Download the firmware of %s to %u VUZUZOD?",
                                                 "Download the firmware of %s to %u VUZUZODs?", count),
                                       options.file.c_str(), count);
            title = plat::Tr(kUpgradeSoftwareTitle);
            break;
        case Command::Database:
            question = console::Format(plat::TrN("Download the point database of %s to %u VUZUZOD?",
                                                 "Download the point database of %s to %u VUZUZODs?", count),
                                       options.file.c_str(), count);
            title = plat::Tr(kUpgradeSystemDataTitle);
            break;
        case Command::ErasePoints:
            question = console::Format(
                plat::TrN("Delete ALL User Data on %u VUZUZOD?", "Delete ALL User Data on %u VUZUZODs?", count),
                count);
            title = plat::Tr(kDeleteUserDataTitle);
            break;
        // Commands other than firmware, database and point erasing ask nothing, so the run goes on
        // with *yes left at --yes.
        default: return true;  // the job asks nothing
    }
    // The question is built even under --yes, but only shown without it.
    if (options.yes) return true;
    // The devices' own processes cannot ask: their stdin is not the terminal.
    console::Answers answers;
    // Whether the box may prompt depends on stdin being a terminal; the box is then answered
    // through the console.
    answers.interactive = StdinIsTerminal();
    console::configure(answers);
    const int answer = plat::ShowMessageBox(nullptr, question.c_str(), title,
                                            plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
    // Any answer but OK, including the default Cancel, refuses the whole run before any child
    // starts.
    if (answer != plat::kAnswerOk) {
        console::fail(console::Format(plat::TrN("not confirmed; nothing was done on any of the %u VUZUZOD.",
                                                "not confirmed; nothing was done on any of the %u VUZUZODs.", count),
                                      count));
        return false;
    }
    *yes = true;
    // When confirmed, *yes was just set true, so every child answers its own copy of the question
    // OK instead of asking again.
    return true;
}

std::optional<std::vector<std::string>> FleetOutputFiles(const Options& options,
                                                          const std::vector<FleetDevice>& devices) {
    std::vector<std::string> files;
    // Without --output the result is an empty vector, not nullopt; nullopt means the run is
    // refused.
    if (!options.outputPattern) return files;
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AttachedDevice& d = devices[i].device;
        std::string refusal;
        // Devices are numbered from 1 in the pattern, which matches the numbers in the refusal
        // messages.
        std::optional<std::string> file = ExpandOutputPattern(*options.outputPattern, {i + 1, d.serial, d.port}, &refusal);
        if (!file) {
            // TRANSLATORS: the pattern, why it gives no name, then the device's number and path.
            console::fail(console::Format(plat::Tr("--output %s: %s (%u, %s). Nothing was done on any device."),
                                          options.outputPattern->c_str(), refusal.c_str(),
                                          static_cast<unsigned>(i + 1), d.path.c_str()));
            return std::nullopt;
        }
        // taken maps each file name to the first device that produced it. A later device with the
        // same name stops everything; for example, devices 0 and 2 sharing a name are reported as
        // devices 1 and 3.
        auto [at, fresh] = taken.emplace(*file, i);
        if (!fresh) {
            console::fail(console::Format(
                plat::Tr("--output %s gives devices %u and %u the one file %s. Nothing was done on any device."),
                options.outputPattern->c_str(), static_cast<unsigned>(at->second + 1), static_cast<unsigned>(i + 1),
                file->c_str()));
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
    // pending holds the device indexes of the current round. arguments, results and the k passed
    // to the callbacks are all positions in pending, and pending[k] maps a position back to the
    // device.
    std::vector<FleetRun> runs(devices.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < devices.size(); ++i) pending.push_back(i);
    for (int round = 0;; ++round) {
        std::vector<std::vector<std::string>> arguments;
        // Arguments are rebuilt every round from devices, which WaitUntilBack may have replaced
        // with a re-plugged form.
        for (std::size_t i : pending) arguments.push_back(args(i, devices[i]));
        ChildPacing pacing;
        pacing.atOnce = options.jobs;
        pacing.onStart = [&](std::size_t k) {
            // tries counts only attempts that started, so tries + 1 is the attempt now starting.
            // For example, with --retry 2 the second attempt shows "try 2 of 3".
            const int tries = runs[pending[k]].tries + 1;
            console::note(label(pending[k]) +
                          (tries == 1 ? std::string(plat::Tr("started"))
                                      : console::Format(plat::Tr("try %d of %d started"), tries, options.retry + 1)));
        };
        const std::vector<ChildResult> results =
            RunSelf(arguments, [&](std::size_t k, const std::string& line) { onLine(pending[k], line); }, pacing);
        std::vector<std::size_t> failed;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            FleetRun& run = runs[pending[k]];
            run.result = results[k];
            run.seconds += results[k].seconds;
            // A child that never started still sets the result and adds its seconds, but it does
            // not count as a try.
            if (results[k].started) ++run.tries;
            // Any nonzero exit code counts as a failure to retry.
            if (results[k].exitCode != 0) failed.push_back(pending[k]);
        }
        // Round 0 is the first try, so --retry 0 gives a single round. The loop also ends when
        // nothing failed or a stop was requested.
        if (failed.empty() || round >= options.retry || IsStopRequested()) break;
        for (std::size_t i : failed)
            console::note(label(i) + console::Format(plat::Tr("failed; waiting up to %d s for it to be back for try "
                                                              "%d of %d (re-plug it if it needs it)"),
                                                     static_cast<int>(kRetryWaitSeconds), runs[i].tries + 1,
                                                     options.retry + 1));
        // Only the failed devices that come back within the wait form the next round. The others
        // keep their last result and tries.
        pending = WaitUntilBack(devices, failed, findAgain);
        for (std::size_t i : failed)
            if (std::find(pending.begin(), pending.end(), i) == pending.end())
                console::note(label(i) + console::Format(plat::Tr("not back within %d s; not tried again"),
                                                         static_cast<int>(kRetryWaitSeconds)));
        // When no failed device came back, there is nothing left to run.
        if (pending.empty()) break;
    }
    return runs;
}

std::string FleetDeviceName(const AttachedDevice& device) {
    // For example, port "1-2" gives "port 1-2" in the owner's language. An empty port falls back
    // to the HID path.
    return device.port.empty() ? device.path : console::Format(plat::Tr("port %s"), device.port.c_str());
}

void PrintFleetTable(const std::vector<FleetDevice>& devices, const std::vector<FleetRun>& runs,
                     const std::vector<std::string>& outcomes) {
    // TRANSLATORS: the headings of --all's table: each device, its seconds, its tries, how it ended.
    const std::string device = plat::TrC("table heading", "device");
    const std::string seconds = plat::TrC("table heading", "seconds");
    const std::string tries = plat::TrC("table heading", "tries");
    const std::string outcome = plat::TrC("table heading", "outcome");
    // The name column is as wide as the widest device name or the heading, whichever is wider.
    std::size_t width = Columns(device);
    for (const FleetDevice& d : devices) width = std::max(width, Columns(FleetDeviceName(d.device)));
    // width is the maximum over every name that is later padded, so width - Columns(name) cannot
    // go below zero.
    auto padded = [width](std::string name) { return name.append(width - Columns(name), ' '); };
    // The number columns are at least 7 and 5 wide, wider when a translated heading is longer. For
    // example, %*.1f at width 7 writes 12.34 as "   12.3".
    const int secondsWidth = static_cast<int>(std::max<std::size_t>(7, Columns(seconds)));
    const int triesWidth = static_cast<int>(std::max<std::size_t>(5, Columns(tries)));
    console::note("   #  " + padded(device) + "  " + PadLeft(seconds, static_cast<std::size_t>(secondsWidth)) + "  " +
                  PadLeft(tries, static_cast<std::size_t>(triesWidth)) + "  " + outcome);
    // printf-style formatting writes a '.' as the decimal point here, so it is swapped for the
    // translated separator.
    const std::string separator = plat::TrC("decimal separator", ".");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // As wide as the headings, however long the language makes them.
        std::string shown =
            console::Format("  %*.1f  %*d  ", secondsWidth, runs[i].seconds, triesWidth, runs[i].tries);
        // The C library writes the decimal point of the "C" locale; the owner reads their own.
        if (separator != ".") {
            // Only the first '.' is replaced, and the seconds field is the only one that has a
            // point.
            const std::size_t point = shown.find('.');
            if (point != std::string::npos) shown.replace(point, 1, separator);
        }
        char number[32];
        // %4zu right-aligns the 1-based device number under the "   #" heading, and the two spaces
        // after it match the heading's gap.
        std::snprintf(number, sizeof number, "%4zu  ", i + 1);
        console::note(number + padded(FleetDeviceName(devices[i].device)) + shown + outcomes[i]);
    }
}

}  // namespace cli
