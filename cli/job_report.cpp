#include "cli/job_report.h"

#include <cstdio>

#include "cli/exit_codes.h"
#include "platform/console/console_ui.h"

namespace cli {

namespace {

std::string FailureMessage(int code) {
    if (code == kExitNoDevice) return "No VUZUZOD found.";
    console::Outcome outcome = console::outcome();
    if (!outcome.lastError.empty()) return outcome.lastError;
    if (outcome.declined > 0) return "Not confirmed; nothing was done.";
    return console::lastLine();
}

void PrintObject(const nlohmann::json& object) {
    // Paths come as the user gave them; bytes that are no UTF-8 are replaced, never a reason to fail.
    std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

nlohmann::json FailureObject(const Options& options, int code, const std::string& message) {
    nlohmann::json object = nlohmann::json::object();
    object["command"] = options.spec ? options.spec->name : "";
    object["ok"] = false;
    object["exitCode"] = code;
    object["message"] = message;
    return object;
}

int Finish(const Options& options, int code, Report report) {
    if (code == kExitDone && !report.line.empty() && report.line != console::lastLine()) console::note(report.line);
    if (!options.json) return code;
    nlohmann::json object = nlohmann::json::object();
    object["command"] = options.spec->name;
    object["ok"] = code == kExitDone;
    object["exitCode"] = code;
    object["message"] = code == kExitDone ? report.line : FailureMessage(code);
    for (auto& [key, value] : report.fields.items()) object[key] = value;
    PrintObject(object);
    return code;
}

std::string Shown(const std::string& path) { return path == "-" ? "stdout" : path; }

}  // namespace cli
