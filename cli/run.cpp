#include "cli/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_dialog.h"
#include "cli/attached_devices.h"
#include "cli/check_commands.h"
#include "cli/child_processes.h"
#include "cli/convert_command.h"
#include "cli/device_fleet.h"
#include "cli/device_session.h"
#include "cli/doctor_command.h"
#include "cli/exit_codes.h"
#include "cli/hid_tap.h"
#include "cli/job_report.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/real_devices.h"
#include "cli/simulated_device.h"
#include "cli/std_streams.h"
#include "cli/stop_requests.h"
#include "cli/stop_signals.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace cli {

namespace {

// The extension that a file from stdin is kept under for the job to read,
// or "" when its bytes tell.
const char* StdinExtension(Command command) {
    switch (command) {
        case Command::Firmware: return ".hex";
        case Command::Database: return ".MDB";
        default: return "";
    }
}

int RunOnRealDevices(const Options& options) {
    const RealDevices real = ChooseRealDevices();
    if (!real.backend) {
        console::fail(
            plat::Tr("No VUZUZOD found. (This build reaches only the simulated device: use --simulate STATE.)"));
        return Finish(options, kExitNoDevice, Report{});
    }
    plat::UseHidBackend(*real.backend);
    if (options.spec->command == Command::Doctor) return RunDoctor(options, std::nullopt);
    std::vector<AttachedDevice> attached = ListAttachedDevices(real.isVuzuzod);
    std::vector<FleetDevice> fleet;
    for (const AttachedDevice& device : attached) fleet.push_back({device, std::nullopt});
    if (options.spec->command == Command::List) return RunList(options, fleet);
    if (options.all) return RunOnAll(options, fleet, [&real](const FleetDevice& gone) -> std::optional<FleetDevice> {
            // The same port, or without one the same path: a re-plug may give it another path.
            for (const AttachedDevice& device : ListAttachedDevices(real.isVuzuzod)) {
                const bool same = gone.device.port.empty() ? device.path == gone.device.path
                                                           : device.port == gone.device.port;
                if (same && device.openable) return FleetDevice{device, std::nullopt};
            }
            return std::nullopt;
        });
    int code = kExitFailed;
    std::optional<std::string> chosen = ChooseDevice(options, attached, &code);
    Report report;
    if (chosen) {
        report.fields["device"] = *chosen;
        code = RunOnOneDevice(options, *real.backend, *chosen, &report);
    }
    return Finish(options, code, report);
}

// The file to save must be one that can be made before the device is read:
// a missing folder, or a name taken without --force, would only be found
// once the whole area had been read.
bool CanSaveTo(const Options& options) {
    if (options.spec->command != Command::ReadPoints || options.file == "-") return true;
    const plat::NewFileMode mode = options.force ? plat::NewFileMode::Replace : plat::NewFileMode::NeverReplace;
    if (plat::CanCreateNewFile(options.file.c_str(), mode)) return true;
    if (plat::LastError() == plat::kErrorFileExists) {
        console::fail(ExistsText(options.file, plat::Tr("Nothing was read.")));
    } else {
        char reason[512];  // room for the reason in any language
        plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
        console::fail(
            console::Format(plat::Tr("cannot create %s: %s. Nothing was read."), options.file.c_str(), reason));
    }
    return false;
}

}  // namespace

int RunOnOneDevice(const Options& options, const plat::HidBackend& backend, const std::string& path, Report* report) {
    if (!CanSaveTo(options)) return kExitFailed;
    if (!UseTappedBackend(backend, path, options.trace)) return kExitFailed;
    StreamFiles streams;
    std::optional<std::string> filePath;
    if (options.spec->arguments) {
        filePath = options.spec->command == Command::ReadPoints
                       ? streams.output(options.file, ".txt")
                       : streams.input(options.file, StdinExtension(options.spec->command));
        if (!filePath) return kExitFailed;
    }
    int code = RunDeviceCommand(options, filePath, report);
    EndTrace();
    if (code == kExitDone && !streams.copyOutput()) code = kExitFailed;
    return code;
}

int Run(int argc, char** argv) {
    plat::SelectLanguage(LanguageOption(argc, argv));
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vuzuzod-cli: %s\n", error.c_str());
        // TRANSLATORS: %s is the command line to type, as it stands.
        std::fprintf(stderr, plat::Tr("Try '%s'.\n"), "vuzuzod-cli --help");
        return kExitUsage;
    }
    if (options.help) {
        options.spec ? PrintCommandHelp(*options.spec) : PrintProgramHelp();
        return kExitDone;
    }
    if (options.version) {
        std::printf("vuzuzod-cli, %s\n", vz::kMainCaption);
        return kExitDone;
    }
    // A program reads the JSON object: it is the same in every language, so
    // the run speaks English, unless its parent shows its messages to the
    // user (--all and list read their children's objects).
    const char* shown = std::getenv(kMessagesShownVariable);
    if (options.json && !(shown && std::string(shown) == "1")) plat::SelectLanguage("en");
    ShowChildrenMessages(!options.json);
    console::setQuiet(options.quiet);
    switch (options.spec->command) {
        case Command::CheckFirmware:
        case Command::CheckDatabase:
        case Command::CheckPoints: return RunCheckCommand(options);
        case Command::Convert: return RunConvert(options);
        default: break;
    }
    // From here on a job may talk to a device: a signal stops it between
    // two reports, and the run still ends with its last word.
    // Ended on every way out, an exception's too: a watcher thread still
    // running when the program ends would abort it.
    struct StopSignalsHeld {
        StopSignalsHeld() { StartStopSignals(); }
        ~StopSignalsHeld() { EndStopSignals(); }
        StopSignalsHeld(const StopSignalsHeld&) = delete;
        StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
    } held;
    SetDownloadCommand(options.spec->command == Command::Firmware || options.spec->command == Command::Database);
    // Every command that reaches for a device leaves the trace asked for,
    // also when it finds none; with --all each device's process its own.
    if (options.trace && !options.all && !StartTrace(*options.trace)) return Finish(options, kExitFailed, Report{});
    const int code = options.simulate.empty() ? RunOnRealDevices(options) : RunSimulated(options);
    EndTrace();
    return code;
}

}  // namespace cli
