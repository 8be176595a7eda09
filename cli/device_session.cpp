#include "cli/device_session.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/main_dialog.h"
#include "app/start_up.h"
#include "cli/exit_codes.h"
#include "core/app_state.h"
#include "device/device_link.h"
#include "core/show_error_box.h"
#include "platform/console/console_ui.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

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

int RunOnDialog(plat::WindowHandle dialog, const Options& options) {
    const bool linked = vz::g_app.linkMode != vz::LinkMode::Unlinked;
    const bool open = vz::IsDeviceOpen();
    if (options.spec->command == Command::Status) {
        std::printf("%s\n", console::text(dialog, res::kLinkText).c_str());
        if (open) std::printf("%s\n", console::text(dialog, res::kModeText).c_str());
        std::fflush(stdout);
    }
    if (open && !linked) {
        // Attached, but no job can know what it would do.
        if (vz::g_app.lastModeCode >= 0)
            console::note("Error: a VUZUZOD is attached but answers an unknown mode (code " +
                          std::to_string(vz::g_app.lastModeCode) + "). Re-plug it and try again.");
        else if (console::outcome().errors == 0)
            console::note("Error: a VUZUZOD is attached but did not tell its mode. Re-plug it and try again.");
        return kExitFailed;
    }
    if (!linked) {
        // A device that opened but did not answer has said why.
        if (console::outcome().errors > 0) return kExitFailed;
        console::note("No VUZUZOD found.");
        return kExitNoDevice;
    }
    if (options.spec->command == Command::Status) return kExitDone;

    int button = ButtonOf(options.spec->command);
    std::intptr_t handled = console::send(dialog, plat::kMsgCommand, static_cast<std::uintptr_t>(button));
    // The dialog refused the job with its box: the user point jobs in
    // upgrade mode, any job while another program's job has the device.
    if (!handled) return kExitFailed;
    bool sent = button == res::kSystemDataButton ? FinishDatabaseJob() : true;
    console::pump();

    console::Outcome outcome = console::outcome();
    if (outcome.errors > 0 || outcome.declined > 0) return kExitFailed;
    if (!sent) {
        // The job refuses a header or text record line that does not convert without a word.
        console::note("Error: the database file has a header or record line that cannot be read. Nothing was sent.");
        return kExitFailed;
    }
    return kExitDone;
}

}  // namespace

int RunDeviceCommand(const Options& options) {
    console::Answers answers;
    answers.yes = options.yes;
    answers.interactive = ::isatty(STDIN_FILENO) == 1;
    if (options.spec->arguments) answers.filePath = options.file;
    console::configure(answers);
    AnswerSaveUserDataAs(options.last);

    // As the program's entry starts up, with the same messages.
    vz::ResetAppState();
    vz::g_app.hIcon = plat::LoadAppIcon(nullptr, res::kAppIcon);
    plat::RegisterControlClasses();
    plat::LibraryHandle hidLibrary = plat::LoadHidLibrary("HID.DLL");
    if (!hidLibrary) {
        vz::ShowErrorBox("Failed to load HID.DLL.");
        return kExitFailed;
    }
    if (!vz::BindHidEntries(hidLibrary)) {
        vz::ShowErrorBox("Couldn't find one or more HID entry points.");
        plat::FreeHidLibrary(hidLibrary);
        return kExitFailed;
    }
    vz::CreateSharedObjects();

    // Its opening links the device.
    plat::WindowHandle dialog = console::openDialog(res::kMainDialog, vz::MainDialogProc);
    console::pump();
    int code = RunOnDialog(dialog, options);
    // EXIT closes the link and ends the listener.
    console::send(dialog, plat::kMsgCommand, res::kExitButton);

    plat::CloseEvent(vz::g_app.hShutdownEvent);
    vz::g_app.hShutdownEvent = nullptr;
    plat::FreeHidLibrary(hidLibrary);
    vz::g_app.hidEntries = vz::HidEntries{};
    return code;
}

}  // namespace cli
