// vuzuzod-usb-device: the simulated VUZUZOD as a real full-speed USB device,
// through gadgetfs on a USB device controller (dummy_hcd in a test guest),
// so that jobs run through the kernel's own USB and HID stack. Its memory
// and mode come from and go back to the state file of vuzuzod-cli
// --simulate, so the device is checked afterwards with `vuzuzod-cli
// --simulate STATE dump FILE`.
//
//   modprobe dummy_hcd; modprobe gadgetfs
//   vuzuzod-usb-device --state STATE [faults] &
//   ... jobs on /dev/hidrawN ...
//   kill -TERM $!; wait        (saves the state, takes the device away)
#include <signal.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/state_lock.h"
#include "platform/file_paths.h"
#include "platform/translation.h"
#include "simulator/gadgetfs/gadgetfs_device.h"
#include "simulator/gadgetfs/usb_vuzuzod.h"
#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"

namespace {

constexpr int kStateLockWaitMs = 30000;

void Say(const std::string& line) { std::fprintf(stderr, "vuzuzod-usb-device: %s\n", line.c_str()); }

void OnStopSignal(int) { usbsim::RequestGadgetStop(); }

// "POS:TEXT": a position 0-255 and up to seven bytes of text.
bool ParseInputReport(const std::string& given, std::pair<std::uint8_t, std::string>* report) {
    const auto colon = given.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 3) return false;
    int position = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (given[i] < '0' || given[i] > '9') return false;
        position = position * 10 + (given[i] - '0');
    }
    if (position > 255 || given.size() - colon - 1 > 7) return false;
    *report = {static_cast<std::uint8_t>(position), given.substr(colon + 1)};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    plat::SelectLanguage(nullptr);
    CLI::App app{"The simulated VUZUZOD as a real USB device through gadgetfs (needs dummy_hcd and gadgetfs)."};
    std::string state;
    usbsim::UsbStrings strings;
    usbsim::UsbFaults faults;
    usbsim::GadgetOptions options;
    std::vector<int> stalledFeatureReads;
    std::vector<std::string> inputReports;
    bool trace = false;
    app.add_option("--state", state,
                   "The state file of vuzuzod-cli --simulate: loaded at start (a new device when there is none), "
                   "saved after each quiet moment and at the end")
        ->required();
    app.add_option("--gadget-folder", options.gadgetFolder, "Where gadgetfs is (or is mounted)")
        ->default_val(options.gadgetFolder);
    app.add_option("--serial", strings.serial, "The USB serial number")->default_val(strings.serial);
    app.add_option("--unplug-at-report", faults.unplugAtReport,
                   "Go away (close the gadget) instead of taking report K, counted from 0");
    app.add_option("--replug-after-ms", options.replugAfterMs,
                   "After going away at a report, come back after MS; without it the program ends then");
    app.add_option("--stall-out-at-report", faults.stallOutAtReport,
                   "Once K reports are taken, the OUT endpoint takes no more (the host's writes time out)");
    app.add_option("--stall-out-ms", faults.stallOutMs, "... for MS milliseconds; without it, for good");
    app.add_option("--stall-feature-read", stalledFeatureReads,
                   "STALL the feature read (GET_REPORT) N, counted from 0; may be given more than once");
    app.add_option("--slow-mode-switch", faults.slowModeSwitchReads,
                   "After CMD_SETMODE, N status replies still give the old mode");
    app.add_option("--input-report", inputReports,
                   "POS:TEXT, an input report sent while the host has the device configured; more than once");
    app.add_option("--input-delay-ms", options.inputDelayMs, "First input reports this long after configuration")
        ->default_val(options.inputDelayMs);
    app.add_option("--input-every-ms", options.inputEveryMs, "Input reports again every MS (0: once)")
        ->default_val(options.inputEveryMs);
    app.add_flag("--trace", trace, "Every control request, plug and stall on stderr");
    CLI11_PARSE(app, argc, argv);

    for (int n : stalledFeatureReads) faults.stalledFeatureReads.insert(n);
    for (const std::string& given : inputReports) {
        std::pair<std::uint8_t, std::string> report;
        if (!ParseInputReport(given, &report)) {
            Say("--input-report " + given + ": give POS:TEXT, a position 0-255 and at most 7 characters.");
            return 2;
        }
        options.inputReports.push_back(report);
    }

    // The device is in use while the program runs: no vuzuzod-cli run on the
    // same state file meanwhile, so that neither saves over the other's work.
    cli::StateLock lock(state, kStateLockWaitMs);
    if (!lock.held()) {
        Say("another run is using the simulated VUZUZOD in " + state + "; nothing was done." +
            (lock.problem().empty() ? "" : " Lock file: " + lock.problem() + "."));
        return 1;
    }
    sim::Vuzuzod model;
    std::string error;
    if (plat::PathExists(state) && !sim::LoadVuzuzodState(model, state, &error)) {
        Say(error + ".");
        return 1;
    }
    std::vector<std::uint8_t> saved = plat::PathExists(state) ? sim::VuzuzodStateBytes(model) : std::vector<std::uint8_t>{};
    bool saveFailed = false;
    options.quiet = [&] {
        std::vector<std::uint8_t> now = sim::VuzuzodStateBytes(model);
        if (now == saved) return;
        std::string why;
        if (!sim::SaveVuzuzodState(model, state, &why)) {
            Say(why + ".");
            saveFailed = true;
            return;
        }
        saved = std::move(now);
        saveFailed = false;
    };
    if (trace) options.trace = Say;

    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);

    usbsim::UsbVuzuzod usb(model, strings, faults);
    if (!usbsim::RunGadget(usb, model, options, &error)) {
        Say(error + ".");
        return 1;
    }
    // A host that broke the protocol (a feature read with nothing asked, a
    // report out of place) fails the run, as with the UHID device: the
    // tests read the exit code, not the log.
    const std::vector<std::string> violations = model.violations();
    for (const std::string& v : violations) Say("protocol: " + v);
    return saveFailed || !violations.empty() ? 1 : 0;
}
