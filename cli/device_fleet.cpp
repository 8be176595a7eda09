#include "cli/device_fleet.h"

#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cli/child_processes.h"
#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "cli/stop_requests.h"
#include "platform/console/console_ui.h"

namespace cli {

namespace {

using nlohmann::json;

// The arguments that run a command on this one device.
std::vector<std::string> DeviceArguments(const FleetDevice& d) {
    std::vector<std::string> args = {"--device", d.device.path};
    if (d.state) args.insert(args.end(), {"--simulate", *d.state});
    return args;
}

// A child's one JSON object; a child that ended without one says why, in
// an object with the fields its command promises.
json ResultOf(const Options& options, const std::string& path, const ChildResult& child) {
    json result = json::parse(child.out, nullptr, false);
    if (!result.is_discarded() && result.is_object()) return result;
    Options one = options;
    one.all = false;
    json failed =
        FailureObject(one, child.exitCode, !child.failure.empty() ? child.failure : "ended without telling what it did");
    failed["ok"] = false;
    if (failed.contains("device")) failed["device"] = path;
    return failed;
}

std::string ModeLine(const json& status) {
    if (status.value("mode", json(nullptr)) == "busy") return "in use by another program";
    if (!status.value("ok", false)) return "not linked: " + status.value("message", std::string());
    const std::string mode = status.value("mode", std::string("unknown"));
    return mode + " mode";
}

void PrintJson(const json& object) {
    std::printf("%s\n", object.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

}  // namespace

int RunList(const Options& options, const std::vector<FleetDevice>& devices) {
    // The mode of each device that opens, asked of it as "status" asks, all at once.
    std::vector<std::vector<std::string>> runs;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].device.openable) continue;
        std::vector<std::string> args = DeviceArguments(devices[i]);
        args.insert(args.end(), {"status", "--json", "--quiet"});
        runs.push_back(args);
        asked.push_back(i);
    }
    std::vector<ChildResult> answers = RunSelf(runs, [](std::size_t, const std::string& line) { console::note(line); });

    Options statusOptions;
    statusOptions.spec = FindCommand("status");
    json list = json::array();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AttachedDevice& d = devices[i].device;
        json entry = {{"index", i}, {"path", d.path}, {"openable", d.openable}, {"mode", nullptr},
                      {"modeCode", nullptr}, {"hint", d.hint.empty() ? json(nullptr) : json(d.hint)}};
        std::string shown = d.openable ? "" : "cannot be opened: " + d.hint;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            if (asked[k] != i) continue;
            json status = ResultOf(statusOptions, d.path, answers[k]);
            entry["mode"] = status.contains("mode") ? status["mode"] : json(nullptr);
            entry["modeCode"] = status.contains("modeCode") ? status["modeCode"] : json(nullptr);
            shown = ModeLine(status);
        }
        list.push_back(entry);
        if (!options.json && !options.quiet) std::printf("%zu  %s  %s\n", i, d.path.c_str(), shown.c_str());
    }
    std::fflush(stdout);
    const int code = devices.empty() ? kExitNoDevice : kExitDone;
    if (devices.empty()) console::fail("No VUZUZOD found.");
    if (options.json) {
        json object = FailureObject(options, code, devices.empty() ? "No VUZUZOD found." : "");
        object["ok"] = code == kExitDone;
        object["devices"] = list;
        PrintJson(object);
    }
    return code;
}

int RunOnAll(const Options& options, const std::vector<FleetDevice>& devices) {
    if (devices.empty()) {
        console::fail("No VUZUZOD found.");
        if (options.json) {
            json object = FailureObject(options, kExitNoDevice, "No VUZUZOD found.");
            object["devices"] = json::array();
            object["failed"] = json::array();
            PrintJson(object);
        }
        return kExitNoDevice;
    }
    const std::size_t n = devices.size();
    auto label = [&](std::size_t i) {
        // Appended, not "[" + ...: GCC 12 for mingw-w64 sees a false overlap
        // (-Wrestrict) in a short literal put before a string.
        std::string text(1, '[');
        text.append(std::to_string(i + 1)).append(1, '/').append(std::to_string(n));
        text.append(1, ' ').append(devices[i].device.path).append("] ");
        return text;
    };
    std::vector<std::vector<std::string>> runs;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::string> args = DeviceArguments(devices[i]);
        if (options.trace) args.insert(args.end(), {"--trace", *options.trace + "." + std::to_string(i)});
        std::vector<std::string> own = OneDeviceArguments(options);
        if (!options.json) own.push_back("--json");
        args.insert(args.end(), own.begin(), own.end());
        runs.push_back(args);
        console::note(label(i) + "started");
    }
    // Children's lines as they come, each marked with its device.
    // A stop now goes on to every child, which ends its own job and says how.
    SetJobUnderWay(true);
    std::vector<ChildResult> results =
        RunSelf(runs, [&](std::size_t i, const std::string& line) { console::note(label(i) + line); });
    SetJobUnderWay(false);

    json list = json::array();
    json failed = json::array();
    std::string failures;
    for (std::size_t i = 0; i < n; ++i) {
        json result = ResultOf(options, devices[i].device.path, results[i]);
        const int code = results[i].exitCode;
        const bool ok = code == kExitDone;
        std::string said = result.value("message", std::string());
        if (ok && options.spec->command == Command::Status) said = ModeLine(result);
        if (ok)
            console::note(label(i) + "done" + (said.empty() ? "" : ": " + said));
        else
            console::fail(label(i) + "failed (exit " + std::to_string(code) + ")" + (said.empty() ? "" : ": " + said));
        list.push_back({{"index", i}, {"path", devices[i].device.path}, {"exitCode", code}, {"result", result}});
        if (!ok) {
            failed.push_back(devices[i].device.path);
            failures += (failures.empty() ? "" : ", ") + devices[i].device.path;
        }
    }
    const int code = failed.empty() ? kExitDone : kExitFailed;
    const std::string summary =
        failed.empty() ? "Done on all " + std::to_string(n) + " devices"
                       : std::to_string(n - failed.size()) + " of " + std::to_string(n) + " devices done; failed: " +
                             failures;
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
