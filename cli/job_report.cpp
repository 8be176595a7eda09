/*
 * Ends each run with its report: on success a closing line on stderr through the console, and with
 * --json one JSON object on stdout. RunObject gives the four common fields and PromisedFields
 * gives the command's own fields, null or set to the known paths; FailureObject joins the two.
 * Finish then lays the command's Report fields over that object, so a field the run filled
 * replaces its null and one it did not fill stays null. A failed run's message is read from the
 * outcome the console recorded while the job ran.
 */
#include "cli/job_report.h"

#include <cstdio>
#include <vector>

#include "cli/exit_codes.h"
#include "platform/console/console_ui.h"
#include "platform/translation.h"

namespace cli {

namespace {

// The failed run's message, taken from what the console recorded: its last error first, then a
// declined confirmation, and otherwise the last line shown. For the no-device exit the generic
// sentence is used only when no error was recorded.
std::string FailureMessage(int code) {
    console::Outcome outcome = console::outcome();
    // What was not found, when the run said more ("no VUZUZOD at 3").
    if (code == kExitNoDevice) return outcome.lastError.empty() ? plat::Tr("No VUZUZOD found.") : outcome.lastError;
    if (!outcome.lastError.empty()) return outcome.lastError;
    if (outcome.declined > 0) return plat::Tr("Not confirmed; nothing was done.");
    return console::lastLine();
}

// An indent of -1 puts the whole object on one line, so a reader can take stdout line by line. The
// flush sends it out at once.
void PrintObject(const nlohmann::json& object) {
    // Paths come as the user gave them; bytes that are no UTF-8 are replaced, never a reason to fail.
    std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

// command is empty when no command was parsed (spec null). ok is true only for kExitDone, so every
// other exit code, the no-device one included, gives false.
nlohmann::json RunObject(const Options& options, int code, const std::string& message) {
    nlohmann::json object = nlohmann::json::object();
    object["command"] = options.spec ? options.spec->name : "";
    object["ok"] = code == kExitDone;
    object["exitCode"] = code;
    object["message"] = message;
    return object;
}

// With --all the summary's fields take the place of the command's own. Without a spec no names are
// chosen, and the result is an empty object.
nlohmann::json PromisedFields(const Options& options) {
    std::vector<const char*> names;
    if (options.all) {
        names = {"devices", "failed"};
    } else if (options.spec) {
        switch (options.spec->command) {
            case Command::Status: names = {"device", "linked", "mode", "modeCode"}; break;
            case Command::Firmware: names = {"device", "file", "version", "language"}; break;
            case Command::Database: names = {"device", "file", "dbVersion", "shown"}; break;
            case Command::ReadPoints: names = {"device", "file", "points", "leftOut"}; break;
            case Command::WritePoints: names = {"device", "file", "points", "total", "capacity"}; break;
            case Command::ErasePoints: names = {"device", "total", "capacity"}; break;
            case Command::Dump: names = {"device", "file"}; break;
            case Command::Replug: names = {"device"}; break;
            case Command::CheckFirmware: names = {"file", "version", "language", "imageBytes", "image"}; break;
            case Command::CheckDatabase:
                names = {"file", "dbVersion", "stamp", "sectors", "records", "image", "export"};
                break;
            case Command::CheckPoints: names = {"file", "points", "image"}; break;
            case Command::Convert: names = {"file", "output", "points"}; break;
            case Command::List: names = {"devices"}; break;
            case Command::Doctor: names = {"trouble", "advice", "devices"}; break;
        }
    }
    nlohmann::json fields = nlohmann::json::object();
    for (const char* name : names) fields[name] = nullptr;
    // The paths are known from the command line; a run that reached no
    // device has linked none.
    if (fields.contains("file")) fields["file"] = options.file;
    if (fields.contains("output")) fields["output"] = options.output;
    if (fields.contains("linked")) fields["linked"] = false;
    return fields;
}

// None of the promised names is one of the four common fields, so update only adds keys here.
nlohmann::json FailureObject(const Options& options, int code, const std::string& message) {
    nlohmann::json object = RunObject(options, code, message);
    object.update(PromisedFields(options));
    return object;
}

// On success the report's line is shown unless the console's last line is already that text, so it
// does not appear twice.
int Finish(const Options& options, int code, Report report) {
    if (code == kExitDone && !report.line.empty() && report.line != console::lastLine()) console::note(report.line);
    // A question answered No ends the run with a word too, as every run does.
    const console::Outcome outcome = console::outcome();
    // This is said only when no error was counted, so it never follows a real failure's message.
    // With --json the sentence reaches the object through FailureMessage instead.
    if (code != kExitDone && outcome.declined > 0 && outcome.errors == 0 && !options.json)
        console::note(plat::Tr("Not confirmed; nothing was done."));
    if (!options.json) return code;
    // On success the message is report.line, which is empty when the output already said what was
    // done. The command's own fields are laid over the nulls last, so their values win.
    nlohmann::json object = FailureObject(options, code, code == kExitDone ? report.line : FailureMessage(code));
    object.update(report.fields);
    PrintObject(object);
    return code;
}

std::string Shown(const std::string& path) { return path == "-" ? "stdout" : path; }

}  // namespace cli
