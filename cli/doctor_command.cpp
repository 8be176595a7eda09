/*
 * Works out why no VUZUZOD can be used and what would help. RunDoctor lists the devices seen on
 * USB and settles whether each is busy. It then reads the mode code of every device that is ready
 * and free, and turns the whole list into one piece of advice, which picks the exit code. Each
 * device also gets its own advice, which goes into the JSON array and, when there are several
 * devices, onto a numbered terminal line. A DoctorSimulation, when given, decides which paths are
 * held and gives each simulated path its state.
 */
#include "cli/doctor_command.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/attached_devices.h"
#include "cli/device_fleet.h"
#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"
#include "platform/hid.h"

namespace cli {

namespace {

using nlohmann::json;

// Maps each LinkTrouble to the fixed lowercase word that the JSON output carries. A value outside
// the listed cases falls through to "unknown".
const char* TroubleName(vz::LinkTrouble trouble) {
    switch (trouble) {
        case vz::LinkTrouble::Ready: return "ready";
        case vz::LinkTrouble::NotFound: return "not-found";
        case vz::LinkTrouble::CannotList: return "cannot-list";
        case vz::LinkTrouble::NoDriver: return "no-driver";
        case vz::LinkTrouble::Disabled: return "disabled";
        case vz::LinkTrouble::DriverProblem: return "driver-problem";
        case vz::LinkTrouble::NoPermission: return "no-permission";
        case vz::LinkTrouble::CannotOpen: return "cannot-open";
        case vz::LinkTrouble::OtherMode: return "other-mode";
        case vz::LinkTrouble::Busy: return "busy";
    }
    return "unknown";
}

// Searches the simulation's path/state pairs in order, and the first exact path match wins, so a
// later duplicate of that path is never seen. Without a simulation, or with no match, it gives
// nullopt.
std::optional<std::string> StateOf(const std::optional<DoctorSimulation>& simulation, const std::string& path) {
    if (!simulation) return std::nullopt;
    for (const auto& [p, state] : simulation->stateOfPath)
        if (p == path) return state;
    return std::nullopt;
}

// True only when a simulation lists this exact path among those held by another run. Such a device
// is then marked busy by RunDoctor instead of going through vz::LookForOtherJob.
bool HeldElsewhere(const std::optional<DoctorSimulation>& simulation, const std::string& path) {
    if (!simulation) return false;
    for (const std::string& p : simulation->heldPaths)
        if (p == path) return true;
    return false;
}

// The mode code of each device that opens and is not busy, asked as "status" asks.
void ReadModes(std::vector<vz::SeenDevice>* seen, const std::optional<DoctorSimulation>& simulation) {
    std::vector<FleetDevice> asked;
    // asked and at grow in step: at[k] is the index in *seen of asked[k], so the k-th status is
    // written back to the right device.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < seen->size(); ++i) {
        const vz::SeenDevice& d = (*seen)[i];
        // Devices that are not Ready, or that are held by another job, are never asked, and their
        // modeCode stays as it was. RunDoctor prints a negative modeCode as null.
        if (d.state != plat::UsbDeviceState::Ready || d.busy) continue;
        asked.push_back({AttachedDevice{d.hidPath, true, "", d.port, d.serial}, StateOf(simulation, d.hidPath)});
        at.push_back(i);
    }
    // With nothing to ask, AskStatuses is not called at all.
    if (asked.empty()) return;
    const std::vector<json> statuses = AskStatuses(asked, false);
    for (std::size_t k = 0; k < at.size(); ++k) {
        const json& status = statuses[k];
        // A status that is not an object, lacks modeCode, or holds a non-integer there leaves that
        // device's mode untouched.
        if (status.is_object() && status.contains("modeCode") && status["modeCode"].is_number_integer())
            (*seen)[at[k]].modeCode = status["modeCode"].get<int>();
    }
}

}  // namespace

int RunDoctor(const Options& options, const std::optional<DoctorSimulation>& simulation) {
    std::vector<vz::SeenDevice> seen;
    // The HID library is loaded only around the listing and the lock checks, and it is freed
    // before ReadModes runs. A null handle is not freed.
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    const bool listed = vz::ListSeenDevices(&seen);
    for (vz::SeenDevice& d : seen) {
        // Simulated held paths are marked busy with a refusal that names their state file, or an
        // empty name when no state is listed. Every other device is checked by
        // vz::LookForOtherJob.
        if (HeldElsewhere(simulation, d.hidPath)) {
            d.busy = true;
            d.lockRefusal = console::Format(plat::Tr("another run is using the simulated VUZUZOD in %s"),
                                            StateOf(simulation, d.hidPath).value_or("").c_str());
        } else {
            vz::LookForOtherJob(&d);
        }
    }
    if (library) plat::FreeHidLibrary(library);
    ReadModes(&seen, simulation);

    // --json is read by scripts: its advice stays in English.
    const vz::Wording wording = options.json ? vz::Wording::English : vz::Wording::Owner;
    // The advice over all devices decides the exit code: Ready gives kExitDone (0), NotFound gives
    // kExitNoDevice (3), and any other trouble gives kExitFailed (1).
    const vz::LinkAdvice advice = vz::AdviseOnLink(seen, listed, wording);
    const int code = advice.trouble == vz::LinkTrouble::Ready      ? kExitDone
                     : advice.trouble == vz::LinkTrouble::NotFound ? kExitNoDevice
                                                                   : kExitFailed;
    json devices = json::array();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const vz::SeenDevice& d = seen[i];
        const vz::LinkAdvice own = vz::AdviseOnDevice(d, wording);
        // Empty port, serial or path strings become JSON null, so scripts can tell unknown values
        // from empty text.
        devices.push_back({{"index", ShownIndex(i)},
                           {"port", d.port.empty() ? json(nullptr) : json(d.port)},
                           {"serial", d.serial.empty() ? json(nullptr) : json(d.serial)},
                           {"path", d.hidPath.empty() ? json(nullptr) : json(d.hidPath)},
                           {"trouble", TroubleName(own.trouble)},
                           {"modeCode", d.modeCode >= 0 ? json(d.modeCode) : json(nullptr)},
                           {"advice", own.details}});
        // With several, each one's own word; the one that matters most follows.
        if (seen.size() > 1 && !options.json && !options.quiet)
            std::printf("%zu  %s\n", ShownIndex(i), own.details.c_str());
    }
    if (seen.size() > 1 && !options.json && !options.quiet) std::printf("\n");
    // --quiet hides the summary only when a device is ready; a failure is still printed, and
    // --json replaces the text entirely.
    if (!options.json && !(options.quiet && code == kExitDone)) {
        std::printf("%s\n", advice.details.c_str());
        std::fflush(stdout);
    }
    if (options.json) {
        // The failure object's message is only the first line of the advice. When there is no
        // newline, find returns npos and substr keeps the whole text.
        json object = FailureObject(options, code, advice.details.substr(0, advice.details.find('\n')));
        object["trouble"] = TroubleName(advice.trouble);
        object["advice"] = advice.details;
        object["devices"] = devices;
        // dump(-1) writes the object on one line, and the replace handler substitutes invalid
        // UTF-8 instead of throwing.
        std::printf("%s\n", object.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }
    return code;
}

}  // namespace cli
