#include "cli/device_session.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/device_job_lock.h"
#include "app/main_dialog.h"
#include "app/start_up.h"
#include "cli/attached_devices.h"
#include "cli/exit_codes.h"
#include "cli/stop_requests.h"
#include "cli/terminal.h"
#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/text_file.h"
#include "database/database_file.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "firmware/firmware_image.h"
#include "firmware/parse_firmware_hex.h"
#include "core/show_error_box.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"
#include "userpoints/user_point_file.h"

namespace cli {

namespace {

int ButtonOf(Command command) {
    switch (command) {
        case Command::Firmware: return res::kFirmwareButton;
        case Command::Database: return res::kSystemDataButton;
        case Command::ReadPoints: return res::kReadUserDataButton;
        case Command::WritePoints: return res::kWriteUserDataButton;
        case Command::ErasePoints: return res::kEraseUserDataButton;
        default: return 0;
    }
}

// Dialog 116 gets the number from --last, as a user would type it, and its
// "Save As" button; a number it refuses ends it with Cancel.
void AnswerSaveUserDataAs(const std::string& last) {
    console::onModalDialog(res::kSaveUserDataDialog, [last](plat::WindowHandle dialog) {
        plat::SetDialogItemText(dialog, res::kNumberEdit, last.c_str());
        console::send(dialog, plat::kMsgCommand, res::kSaveAsButton);
        if (!console::ended(dialog)) console::send(dialog, plat::kMsgCommand, res::kCancelButton);
    });
}

// The database job runs on its worker: wait for its end (its calls on the
// dialog are carried out on its own thread meanwhile), then let the dialog
// take its end message. True when the job went through to the download.
bool FinishDatabaseJob() {
    plat::ThreadHandle worker = vz::g_app.hWorkerThread;
    if (!worker) return true;  // not started: its reason has been shown
    plat::WaitForThread(worker, plat::kInfinite);
    std::uint32_t exitCode = 0;
    bool sent = plat::GetThreadExitCode(worker, &exitCode) && exitCode == 1;
    console::pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; });
    return sent;
}

const char* ModeName(vz::LinkMode mode) {
    switch (mode) {
        case vz::LinkMode::UserData: return "user data";
        case vz::LinkMode::Upgrade: return "upgrade";
        default: return "unknown";
    }
}

// The numbers in a caption that the job left, such as "Finished ! Wrote 3
// user points and read them back; the VUZUZOD holds 5 of 819."
std::vector<unsigned> NumbersIn(const std::string& text) {
    std::vector<unsigned> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_not_of("0123456789", i);
        if (end == std::string::npos) end = text.size();
        if (end - i <= 9) numbers.push_back(static_cast<unsigned>(std::stoul(text.substr(i, end - i))));
        i = end;
    }
    return numbers;
}

// The words a shown format puts before its first number, in the language
// the job showed it in: what tells its text from another.
std::string WordsBefore(const char* format) {
    const char* number = std::strchr(format, '%');
    return number ? std::string(format, number) : std::string(format);
}

// The language the firmware file names, as the job showed it in its
// question: the file is read again, quietly, and must still hold the
// version the job showed; null otherwise.
nlohmann::json FirmwareLanguage(const std::optional<std::string>& path, unsigned major, unsigned minor) {
    if (!path) return nullptr;
    vz::TextFile file = vz::OpenTextFile(path->c_str());
    if (!file) return nullptr;
    auto image = std::make_unique<vz::FirmwareImage>();
    std::memset(image->bytes, vz::kFirmwareFill, sizeof image->bytes);
    vz::HexFileReport read;
    if (!vz::ParseFirmwareHex(file.get(), *image, &read) || !read.namesItself) return nullptr;
    if (image->bytes[vz::kVersionOffset] != (major << 4 | minor)) return nullptr;
    return vz::LanguageName(image->bytes[vz::kLanguageOffset]);
}

// The version stamp the database job showed ("System Data Version :
// D/M/YYYY - h:m:s" in the language shown); false when it showed none.
bool ShownDbHeader(const std::string& shown, vz::DatabaseHeader* headerOut) {
    const std::vector<unsigned> n = NumbersIn(shown);
    if (!shown.starts_with(WordsBefore(plat::Tr(vz::kSystemDataVersionFormat))) || n.size() != 6 || n[2] < 2000 ||
        n[2] > 2255)
        return false;
    for (unsigned value : n)
        if (value > 255 && value != n[2]) return false;
    vz::DatabaseHeader& header = *headerOut;
    header = {};
    header.day = static_cast<std::uint8_t>(n[0]);
    header.month = static_cast<std::uint8_t>(n[1]);
    header.year = static_cast<std::uint8_t>(n[2] - 2000);
    header.hour = static_cast<std::uint8_t>(n[3]);
    header.minute = static_cast<std::uint8_t>(n[4]);
    header.second = static_cast<std::uint8_t>(n[5]);
    return true;
}

// What the job did, in one line and in the report's fields, from what it
// showed on the dialog. A job that did not finish still tells what it read
// of its file; what it would have done stays unknown.
void DescribeJob(plat::WindowHandle dialog, const Options& options, const std::optional<std::string>& filePath,
                 bool done, Report* report) {
    const std::string status = console::text(dialog, res::kStatusText);
    const std::string version = console::lastShownText(dialog, res::kVersionText);
    const std::vector<unsigned> numbers = NumbersIn(status);
    // - is stdout for the points read, stdin for the files the upgrades read.
    const bool saving = options.spec->command == Command::ReadPoints;
    const std::string file = options.file == "-" && !saving ? "stdin" : Shown(options.file);
    nlohmann::json& f = report->fields;
    switch (options.spec->command) {
        case Command::ReadPoints: {
            if (!done) break;
            // "Saved N user points to PATH", and " (M left out)" after it, in
            // any language: the numbers keep their order, and the path, which
            // may hold any digits, is taken out first.
            std::string words = status;
            if (filePath && !filePath->empty())
                for (std::size_t at; (at = words.find(*filePath)) != std::string::npos;)
                    words.erase(at, filePath->size());
            const std::vector<unsigned> counts = NumbersIn(words);
            const unsigned saved = counts.empty() ? 0 : counts[0];
            const unsigned leftOut = counts.size() > 1 ? counts[1] : 0;
            f["points"] = saved;
            f["leftOut"] = leftOut;
            report->line = leftOut ? console::Format(plat::Tr("Saved %u user points to %s (%u left out)"), saved,
                                                     file.c_str(), leftOut)
                                   : console::Format(plat::Tr("Saved %u user points to %s"), saved, file.c_str());
            break;
        }
        case Command::WritePoints: {
            if (!done || numbers.size() < 3) break;
            f["points"] = numbers[0];
            f["total"] = numbers[1];
            f["capacity"] = numbers[2];
            report->line = console::Format(plat::Tr("Wrote %u user points; the device now holds %u of %u"), numbers[0],
                                           numbers[1], numbers[2]);
            break;
        }
        case Command::ErasePoints:
            if (!done) break;
            f["total"] = 0;
            f["capacity"] = 819;
            report->line = plat::Tr("Erased every user point; the device now holds 0 of 819");
            break;
        case Command::Firmware: {
            // "Software Version : X.Y", shown once the file was taken.
            const std::vector<unsigned> v = NumbersIn(version);
            const bool shown = version.starts_with(WordsBefore(plat::Tr(vz::kSoftwareVersionFormat))) &&
                               v.size() == 2 && v[0] < 16 && v[1] < 16;
            if (shown) {
                f["version"] = {{"major", v[0]}, {"minor", v[1]}};
                f["language"] = FirmwareLanguage(filePath, v[0], v[1]);
                report->line = console::Format(
                    plat::Tr("Downloaded the firmware of %s (version %u.%u); re-plug the device to leave upgrade mode"),
                    file.c_str(), v[0], v[1]);
            } else {
                report->line = console::Format(
                    plat::Tr("Downloaded the firmware of %s; re-plug the device to leave upgrade mode"), file.c_str());
            }
            break;
        }
        case Command::Database:
            if (!version.empty()) {
                vz::DatabaseHeader header;
                const bool known = ShownDbHeader(version, &header);
                f["dbVersion"] = known ? nlohmann::json(vz::PackDbVer(header)) : nlohmann::json(nullptr);
                // In English whatever the language shown, as every value of the report.
                f["shown"] = known ? vz::FillText(vz::kSystemDataVersionFormat, header.day, header.month,
                                                    2000 + header.year, header.hour, header.minute, header.second)
                                   : version;
            }
            report->line = console::Format(plat::Tr("Downloaded the point database of %s; re-plug the device to "
                                                    "leave upgrade mode"),
                                           file.c_str());
            break;
        default: break;
    }
}

int RunOnDialog(plat::WindowHandle dialog, const Options& options, const std::optional<std::string>& filePath,
                Report* report) {
    const bool linked = vz::g_app.linkMode != vz::LinkMode::Unlinked;
    const bool open = vz::IsDeviceOpen();
    // Another program's job has the device: the link asked it nothing.
    const bool busy = open && vz::g_app.bDeviceBusy;
    if (open) report->fields["device"] = vz::g_app.devicePath;
    if (options.spec->command == Command::Status) {
        report->fields["linked"] = linked;
        // No device open: null in the report, never a null text.
        report->fields["mode"] = linked ? nlohmann::json(ModeName(vz::g_app.linkMode))
                                 : busy ? nlohmann::json("busy")
                                 : open ? nlohmann::json("unknown")
                                        : nlohmann::json(nullptr);
        const int code = vz::g_app.lastModeCode;
        report->fields["modeCode"] = code >= 0 ? nlohmann::json(code) : nlohmann::json(nullptr);
        if (!options.json && !options.quiet) {
            std::printf("%s\n", console::text(dialog, res::kLinkText).c_str());
            if (open) std::printf("%s\n", console::text(dialog, res::kModeText).c_str());
            std::fflush(stdout);
        }
    }
    if (busy) {
        console::fail(vz::DeviceBusyText());
        return kExitFailed;
    }
    if (open && !linked) {
        // Attached, but no job can know what it would do.
        if (vz::g_app.lastModeCode >= 0)
            console::fail(console::Format(
                plat::Tr("a VUZUZOD is attached but answers an unknown mode (code %d). Re-plug it and try again."),
                static_cast<int>(vz::g_app.lastModeCode)));
        else if (console::outcome().errors == 0)
            // TRANSLATORS: then a sentence on what to do: "Re-plug it and try again." or why it does not answer.
            console::fail(console::Format(plat::Tr("a VUZUZOD is attached but did not tell its mode. %s"),
                                          vz::DeviceNotAnswering() ? plat::Tr(vz::kNotAnsweringText)
                                                                   : plat::Tr("Re-plug it and try again.")));
        return kExitFailed;
    }
    if (!linked) {
        // A device that opened but did not answer has said why.
        if (console::outcome().errors > 0) return kExitFailed;
        console::fail(plat::Tr("No VUZUZOD found."));
        console::note(console::Format(plat::Tr(kDoctorNote), kDoctorCommand));
        return kExitNoDevice;
    }
    if (options.spec->command == Command::Status) return kExitDone;

    int button = ButtonOf(options.spec->command);
    if (IsStopRequested()) {
        console::fail(plat::Tr("stopped before the job began; nothing was sent to the VUZUZOD."));
        return kExitFailed;
    }
    // How many of a file's points to write is chosen on the command line,
    // never answered by --yes.
    vz::g_app.wFirstPoints = options.first;
    vz::g_app.bNoFirstPointsOffer = true;
    SetJobUnderWay(true);
    std::intptr_t handled = console::send(dialog, plat::kMsgCommand, static_cast<std::uintptr_t>(button));
    // The dialog refused the job with its box: the user point jobs in
    // upgrade mode, any job while another program's job has the device.
    if (!handled) {
        SetJobUnderWay(false);
        return kExitFailed;
    }
    bool sent = button == res::kSystemDataButton ? FinishDatabaseJob() : true;
    SetJobUnderWay(false);
    console::pump();

    // An empty device is information on the dialog; here the command saved
    // no file, and a script must hear that as a failure.
    if (options.spec->command == Command::ReadPoints && console::outcome().errors == 0 &&
        console::outcome().declined == 0 && !console::text(dialog, res::kStatusText).starts_with("Saved ") &&
        vz::g_app.wTotalPoints == 0)
        console::fail(plat::Tr(vz::kNoUserDataText));
    console::Outcome outcome = console::outcome();
    const bool done = outcome.errors == 0 && outcome.declined == 0 && sent;
    DescribeJob(dialog, options, filePath, done, report);
    if (outcome.errors > 0 || outcome.declined > 0) {
        // The job's refusal of a file too big, in English or in the owner's
        // language: the room left is the last number it gives.
        const char* tooMany = "Don't exceed the maximum number of User Points";
        const std::vector<unsigned> numbers = NumbersIn(outcome.lastError);
        const unsigned room = numbers.size() >= 3 ? numbers.back() : 0;
        if (options.spec->command == Command::WritePoints &&
            (outcome.lastError.starts_with(tooMany) || outcome.lastError.starts_with(plat::Tr(tooMany))) && room > 0)
            console::note(
                console::Format(plat::Tr("(--first %u writes the first %u points of the file.)"), room, room));
        return kExitFailed;
    }
    if (!sent) {
        // The job refuses a header or text record line that does not convert without a word.
        console::fail(plat::Tr("the database file has a header or record line that cannot be read. Nothing was sent."));
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace

int RunDeviceCommand(const Options& options, const std::optional<std::string>& filePath, Report* report) {
    console::Answers answers;
    answers.yes = options.yes;
    answers.interactive = StdinIsTerminal() && options.file != "-";
    answers.filePath = filePath;
    answers.replace = options.force;
    // The save dialog's "POI CSV" type, as the user would pick it.
    if (options.poiCsv) answers.fileType = vz::kPoiCsvType;
    if (options.file == "-") answers.filePathShown = options.spec->command == Command::ReadPoints ? "stdout" : "stdin";
    console::configure(answers);
    AnswerSaveUserDataAs(options.last);

    // As the program's entry starts up, with the same messages.
    vz::ResetAppState();
    vz::g_app.hIcon = plat::LoadAppIcon(nullptr, res::kAppIcon);
    plat::RegisterControlClasses();
    plat::LibraryHandle hidLibrary = plat::LoadHidLibrary("HID.DLL");
    if (!hidLibrary) {
        // The program's own words at its start, in their translation.
        const char* noHidLibrary = "Failed to load HID.DLL.";
        vz::ShowErrorBox(plat::Tr(noHidLibrary));
        return kExitFailed;
    }
    if (!vz::BindHidEntries(hidLibrary)) {
        const char* noHidEntries = "Couldn't find one or more HID entry points.";
        vz::ShowErrorBox(plat::Tr(noHidEntries));
        plat::FreeHidLibrary(hidLibrary);
        return kExitFailed;
    }
    vz::CreateSharedObjects();

    // Its opening links the device.
    plat::WindowHandle dialog = console::openDialog(res::kMainDialog, vz::MainDialogProc);
    console::pump();
    int code = RunOnDialog(dialog, options, filePath, report);
    // EXIT closes the link and ends the listener.
    console::send(dialog, plat::kMsgCommand, res::kExitButton);

    plat::CloseEvent(vz::g_app.hShutdownEvent);
    vz::g_app.hShutdownEvent = nullptr;
    plat::FreeHidLibrary(hidLibrary);
    vz::g_app.hidEntries = vz::HidEntries{};
    return code;
}

}  // namespace cli
