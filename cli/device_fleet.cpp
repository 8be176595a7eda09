/*
 * Runs "list" and --all across the attached devices by starting one child process of this same
 * program per device and reading each child's single JSON object from its stdout. AskStatuses runs
 * "status" in every openable device's own process at once. RunList builds on it to print one line
 * and one JSON entry per device. RunOnAll asks its one confirmation and settles every output file
 * before any child starts. It then runs the command per device through RunFleet and folds the
 * children's exit codes and objects into a table, a summary and an exit code. Trace files written
 * per child are merged into the main trace only after every child has ended.
 */
#include "cli/device_fleet.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/child_processes.h"
#include "cli/exit_codes.h"
#include "cli/hid_tap.h"
#include "cli/fleet_runs.h"
#include "cli/job_report.h"
#include "cli/stop_requests.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/file_paths.h"
#include "platform/translation.h"

namespace cli {

namespace {

using nlohmann::json;

// The arguments that run a command on this one device.
std::vector<std::string> DeviceArguments(const FleetDevice& d) {
    // The child reaches only this device, by path; a simulated device also needs its state file
    // passed on.
    std::vector<std::string> args = {"--device", d.device.path};
    if (d.state) args.insert(args.end(), {"--simulate", *d.state});
    return args;
}

// A child's one JSON object; a child that ended without one says why, in
// an object with the fields its command promises.
json ResultOf(const Options& options, const std::string& path, const ChildResult& child) {
    // Parsing without exceptions (nullptr, false) yields a discarded value on bad or empty output,
    // so a child that crashed or printed plain text falls through to the built failure object.
    json result = json::parse(child.out, nullptr, false);
    if (!result.is_discarded() && result.is_object()) return result;
    // A copy with all cleared, so FailureObject shapes the object as one device's result rather
    // than as a whole --all run.
    Options one = options;
    one.all = false;
    json failed =
        FailureObject(one, child.exitCode,
                      !child.failure.empty() ? child.failure : plat::Tr("ended without telling what it did"));
    failed["ok"] = false;
    // Only when the command's object has a device field is it filled, here with the path the
    // parent gave the child.
    if (failed.contains("device")) failed["device"] = path;
    return failed;
}

std::string ModeLine(const json& status) {
    // A busy device is checked before ok, since its object reports the mode "busy" rather than a
    // link failure.
    if (status.value("mode", json(nullptr)) == "busy") return plat::Tr("in use by another program");
    if (!status.value("ok", false))
        return console::Format(plat::Tr("not linked: %s"), status.value("message", std::string()).c_str());
    // The names the object gives the modes, as the line says them.
    const std::string mode = status.value("mode", std::string("unknown"));
    if (mode == "user data") return plat::Tr("user data mode");
    if (mode == "upgrade") return plat::Tr("upgrade mode");
    if (mode == "unknown") return plat::Tr("unknown mode");
    // Any other mode name is shown untranslated, such as "demo" giving "demo mode".
    return mode + " mode";
}

// Where the process that asks device i keeps its trace until the list's
// own trace takes it in.
std::string TracePart(const std::string& trace, std::size_t i) { return trace + "." + std::to_string(i); }

// The list's trace holds the reports of every device it asked, device after
// device in the list's order; with more than one, each device's lines
// follow a line "# device N PATH".
void GatherTraces(const std::string& trace, const std::vector<FleetDevice>& devices,
                  const std::vector<std::size_t>& asked) {
    // Traces are appended in the order of asked, which follows the device list, whatever order the
    // children finished in.
    for (std::size_t i : asked) {
        const std::string part = TracePart(trace, i);
        std::ifstream in(plat::OpenablePath(part), std::ios::binary);
        // A child that wrote no trace file is skipped, with no header line either.
        if (!in) continue;
        std::ostringstream lines;
        lines << in.rdbuf();
        in.close();
        if (asked.size() > 1) AppendToTrace("# device " + std::to_string(ShownIndex(i)) + " " + devices[i].device.path + "\n");
        AppendToTrace(lines.str());
        // The part file is deleted once it is copied, so none is left beside the trace.
        plat::RemoveFile(part);
    }
}

// A device in a line: its port, where it is known, and its path.
std::string Where(const AttachedDevice& device) {
    return device.port.empty() ? device.path
                               : console::Format(plat::Tr("port %s %s"), device.port.c_str(), device.path.c_str());
}

// FILE.N-PORT: the device's number in the list and its port, with only
// letters, digits, '.', '-' and '_' from the port.
std::string TraceName(const std::string& file, std::size_t position, const AttachedDevice& device) {
    // Every other character of the port becomes '_', so a port such as "1-2:3" gives a suffix of
    // "1-2_3" and the name stays a single file name.
    std::string name = file + "." + std::to_string(ShownIndex(position));
    if (device.port.empty()) return name;
    name += "-";
    for (char c : device.port) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                           c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name;
}

void PrintJson(const json& object) {
    // The replace handler keeps a child's invalid UTF-8 from throwing during the dump; flushing
    // keeps the line ahead of later stderr output.
    std::printf("%s\n", object.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

}  // namespace

std::vector<json> AskStatuses(const std::vector<FleetDevice>& devices, bool showLines,
                              const std::optional<std::string>& trace) {
    // The mode of each device that opens, asked of it as "status" asks, all at once.
    std::vector<std::vector<std::string>> runs;
    // asked[k] is the device index behind run k, so the answers can be put back in list order.
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].device.openable) continue;
        std::vector<std::string> args = DeviceArguments(devices[i]);
        args.insert(args.end(), {"status", "--json", "--quiet"});
        if (trace) args.insert(args.end(), {"--trace", TracePart(*trace, i)});
        runs.push_back(args);
        asked.push_back(i);
    }
    std::vector<ChildResult> answers = RunSelf(runs, [showLines](std::size_t, const std::string& line) {
        if (showLines) console::note(line);
    });
    // Merged only after RunSelf returns, when no child still writes its part file.
    if (trace) GatherTraces(*trace, devices, asked);

    Options statusOptions;
    // Only the spec is set, so a child that gave no object still yields a failure shaped as a
    // "status" object.
    statusOptions.spec = FindCommand("status");
    // Devices that were never asked keep null, which callers read as a device that did not open.
    std::vector<json> statuses(devices.size(), json(nullptr));
    for (std::size_t k = 0; k < asked.size(); ++k)
        statuses[asked[k]] = ResultOf(statusOptions, devices[asked[k]].device.path, answers[k]);
    return statuses;
}

int RunList(const Options& options, const std::vector<FleetDevice>& devices) {
    const std::vector<json> statuses = AskStatuses(devices, true, options.trace);
    json list = json::array();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AttachedDevice& d = devices[i].device;
        json entry = {{"index", ShownIndex(i)},
                      {"port", d.port.empty() ? json(nullptr) : json(d.port)},
                      {"serial", d.serial.empty() ? json(nullptr) : json(d.serial)},
                      {"path", d.path},
                      {"openable", d.openable},
                      {"mode", nullptr},
                      {"modeCode", nullptr},
                      {"hint", d.hint.empty() ? json(nullptr) : json(d.hint)}};
        // A device that cannot be opened shows its hint; an asked device's mode line replaces it.
        std::string shown = d.openable ? "" : d.hint;
        if (!statuses[i].is_null()) {
            const json& status = statuses[i];
            entry["mode"] = status.contains("mode") ? status["mode"] : json(nullptr);
            entry["modeCode"] = status.contains("modeCode") ? status["modeCode"] : json(nullptr);
            shown = ModeLine(status);
        }
        list.push_back(entry);
        const std::string port = console::Format(plat::Tr("port %s"), d.port.empty() ? "?" : d.port.c_str());
        const std::string serial = d.serial.empty() ? "" : console::Format(plat::Tr("  serial %s"), d.serial.c_str());
        if (!options.json && !options.quiet)
            std::printf("%zu  %s%s  %s  %s\n", ShownIndex(i), port.c_str(), serial.c_str(), d.path.c_str(),
                        shown.c_str());
    }
    std::fflush(stdout);
    // An empty list is the only failure here; a device whose status failed still leaves the exit
    // code done.
    const int code = devices.empty() ? kExitNoDevice : kExitDone;
    if (devices.empty()) {
        console::fail(plat::Tr("No VUZUZOD found."));
        console::note(console::Format(plat::Tr(kDoctorNote), kDoctorCommand));
    }
    if (options.json) {
        // With devices the message is empty, so the object carries ok true and only the list.
        json object = FailureObject(options, code, devices.empty() ? plat::Tr("No VUZUZOD found.") : "");
        object["ok"] = code == kExitDone;
        object["devices"] = list;
        PrintJson(object);
    }
    return code;
}

int RunOnAll(const Options& options, const std::vector<FleetDevice>& devices, const FindDeviceAgain& findAgain) {
    if (devices.empty()) {
        console::fail(plat::Tr("No VUZUZOD found."));
        console::note(console::Format(plat::Tr(kDoctorNote), kDoctorCommand));
        if (options.json) {
            json object = FailureObject(options, kExitNoDevice, plat::Tr("No VUZUZOD found."));
            object["devices"] = json::array();
            object["failed"] = json::array();
            PrintJson(object);
        }
        return kExitNoDevice;
    }
    const std::size_t n = devices.size();
    // For example, the second of three devices on port "3" gives "[N/3 port 3 PATH] ", with N its
    // shown index.
    auto label = [&](std::size_t i) {
        // Appended, not "[" + ...: GCC 12 for mingw-w64 sees a false overlap
        // (-Wrestrict) in a short literal put before a string.
        std::string text(1, '[');
        text.append(std::to_string(ShownIndex(i))).append(1, '/').append(std::to_string(n));
        text.append(1, ' ').append(Where(devices[i].device)).append("] ");
        return text;
    };
    // One question for the whole run, and a file for each device, before
    // any device is touched.
    bool yes = options.yes;
    // yes may be set by this single confirmation, and every child then inherits it, so no child
    // asks again.
    if (!ConfirmFleetRun(options, n, &yes)) return Finish(options, kExitFailed, Report{});
    // No value means the output files could not be settled, and the run ends before any device is
    // touched.
    const std::optional<std::vector<std::string>> files = FleetOutputFiles(options, devices);
    if (!files) return Finish(options, kExitFailed, Report{});
    auto arguments = [&](std::size_t i, const FleetDevice& device) {
        std::vector<std::string> args = DeviceArguments(device);
        if (options.trace) args.insert(args.end(), {"--trace", TraceName(*options.trace, i, device.device)});
        Options one = options;
        one.yes = yes;
        // An empty list of files leaves each child with the run's own file option.
        if (!files->empty()) one.file = (*files)[i];
        std::vector<std::string> own = OneDeviceArguments(one);
        // Without --json the parent still asks each child for JSON, because ResultOf reads the
        // child's stdout as one object.
        if (!options.json) own.push_back("--json");
        args.insert(args.end(), own.begin(), own.end());
        return args;
    };
    // Children's lines as they come, each marked with its device.
    // A stop now goes on to every child, which ends its own job and says how.
    SetJobUnderWay(true);
    const std::vector<FleetRun> runs =
        RunFleet(options, devices, arguments, label,
                 [&](std::size_t i, const std::string& line) { console::note(label(i) + line); }, findAgain);
    SetJobUnderWay(false);
    std::vector<ChildResult> results;
    // runs[i] is read as device i's run from here on.
    for (const FleetRun& run : runs) results.push_back(run.result);
    std::vector<std::string> outcomes;

    json list = json::array();
    json failed = json::array();
    std::string failures;
    for (std::size_t i = 0; i < n; ++i) {
        json result = ResultOf(options, devices[i].device.path, results[i]);
        const int code = results[i].exitCode;
        const bool ok = code == kExitDone;
        std::string said = result.value("message", std::string());
        // A "status" that succeeded has no message worth showing, so its mode line is shown
        // instead.
        if (ok && options.spec->command == Command::Status) said = ModeLine(result);
        // TRANSLATORS: a device's outcome in --all's table, followed by what it said.
        const std::string how = ok ? plat::Tr("done") : console::Format(plat::Tr("failed (exit %d)"), code);
        outcomes.push_back(said.empty() ? how : console::Format(plat::Tr("%s: %s"), how.c_str(), said.c_str()));
        if (ok)
            console::note(label(i) + outcomes.back());
        else
            console::fail(label(i) + outcomes.back());
        const std::string& port = devices[i].device.port;
        list.push_back({{"index", ShownIndex(i)},
                        {"port", port.empty() ? json(nullptr) : json(port)},
                        {"path", devices[i].device.path},
                        {"exitCode", code},
                        {"result", result}});
        list.back()["tries"] = runs[i].tries;
        // Rounded to milliseconds: 12.34567 seconds becomes 12346 / 1000 = 12.346.
        list.back()["seconds"] = std::round(runs[i].seconds * 1000) / 1000;
        if (!ok) {
            failed.push_back(devices[i].device.path);
            // The summary names each failed device by its port and path, separated by commas,
            // while the JSON failed list holds paths only.
            failures += (failures.empty() ? "" : ", ") + Where(devices[i].device);
        }
    }
    PrintFleetTable(devices, runs, outcomes);
    // One failed device is enough to make the whole run exit as failed.
    const int code = failed.empty() ? kExitDone : kExitFailed;
    const std::string summary =
        failed.empty()
            ? console::Format(plat::Tr("Done on all %u devices"), static_cast<unsigned>(n))
            : console::Format(plat::Tr("%u of %u devices done; failed: %s"), static_cast<unsigned>(n - failed.size()),
                              static_cast<unsigned>(n), failures.c_str());
    if (code == kExitDone)
        console::note(summary);
    else
        console::fail(summary);
    if (options.json) {
        json object = FailureObject(options, code, summary);
        object["ok"] = code == kExitDone;
        object["devices"] = list;
        object["failed"] = failed;
        PrintJson(object);
    }
    return code;
}

}  // namespace cli
