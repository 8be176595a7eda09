// The real Win32 main dialog during a firmware download to the simulated
// VUZUZOD, with the messages Windows sends when the user logs out, shuts
// down or closes the window: a user on another thread answers the file
// dialog and the boxes and sends those messages, as Windows does.
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "app/start_up.h"
#include "platform/win32/session_hold.h"
#include "resources/resource_ids.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"

namespace {

const std::wstring kCaption = L"Korvante PC software Ver 3.1";
const std::wstring kQuestion =
    L"The Software download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    L"again.";
const std::wstring kNotFinished =
    L"The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it and press "
    L"Software/Language.";
const std::wstring kReason =
    L"Downloading Software to the VUZUZOD: it would need the whole download again if stopped now.";
const std::wstring kDatabaseReason =
    L"Downloading System Data to the VUZUZOD: it would need the whole download again if stopped now.";
constexpr int kMessageBoxText = 0xFFFF;

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A visible dialog window of this process with that caption; with an empty
// caption, any that is not the main dialog (the file dialog).
HWND FindOwnDialog(const std::wstring& caption) {
    struct Search {
        std::wstring caption;
        HWND found = nullptr;
    } search{caption};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t windowClass[16] = {};
            GetClassNameW(window, windowClass, 16);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::wcscmp(windowClass, L"#32770"))
                return TRUE;
            const std::wstring title = TextOf(window);
            if (s->caption.empty() ? title == kCaption : title != s->caption) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < end; Sleep(10))
        if (done()) return true;
    return false;
}

std::wstring ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? TextOf(item) : std::wstring();
}

// The box with that title; its text, then the button pressed.
std::wstring AnswerBox(const std::wstring& title, int button) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindOwnDialog(title)) != nullptr; })) return L"(no box \"" + title + L"\")";
    const std::wstring text = ItemText(box, kMessageBoxText);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return text;
}

enum class Act { QueryEndSession, EndSession, Suspend, CloseBoxThenCancel, ClosePostedThenOk };
enum class Job { Firmware, Database };

struct Seen {
    bool reachedDownload = false;
    LRESULT queryResult = -1;
    std::wstring reasonDuring, reasonAfter, question, outcome, finalStatus, replug;
    // The job buttons during the download: disabled, and drawn so (nothing
    // of them waits to be painted, though the job may hold the dialog's thread).
    int buttonsShownDisabled = 0;
    bool exitEnabled = false;
    // After a whole upgrade: the keyboard back on the button pressed.
    int focusAfter = -1;
};

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

int FocusedId(HWND main) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &thread) || !thread.hwndFocus) return 0;
    return GetDlgCtrlID(thread.hwndFocus);
}

// The user's side: starts the download, then acts in its middle.
void Drive(Job job, Act act, const std::wstring& path, Seen* seen) {
    const int button = job == Job::Firmware ? res::kFirmwareButton : res::kSystemDataButton;
    HWND main = nullptr;
    if (!WaitFor([&] { return (main = FindOwnDialog(kCaption)) != nullptr && IsWindowEnabled(GetDlgItem(main, button)); }))
        return;
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    HWND files = nullptr;
    if (!WaitFor([&] { return (files = FindOwnDialog(L"")) != nullptr && (GetDlgItem(files, cmb13) || GetDlgItem(files, edt1)); }))
        return;
    HWND name = GetDlgItem(files, cmb13) ? GetDlgItem(files, cmb13) : GetDlgItem(files, edt1);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(files, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(files, IDOK)));
    AnswerBox(L"IMPORTANT REMARK!", IDOK);
    AnswerBox(job == Job::Firmware ? L"Upgrade Software" : L"Upgrade System Data", IDOK);
    // The firmware job holds the dialog's thread: reading its status shows
    // that sent messages are served meanwhile.
    const std::wstring progress = job == Job::Firmware ? L"Downloading Software... 3" : L"Downloading System Data... 3";
    if (!WaitFor([&] { return ItemText(main, res::kStatusText).starts_with(progress); })) return;
    seen->reachedDownload = true;
    for (int id : kJobButtons) {
        HWND jobButton = GetDlgItem(main, id);
        if (!IsWindowEnabled(jobButton) && !GetUpdateRect(jobButton, nullptr, FALSE)) ++seen->buttonsShownDisabled;
    }
    seen->exitEnabled = IsWindowEnabled(GetDlgItem(main, res::kExitButton)) != FALSE;
    seen->reasonDuring = win32ui::SessionHoldReason(main);
    DWORD_PTR result = 0;
    switch (act) {
        case Act::QueryEndSession:
            SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &result);
            seen->queryResult = static_cast<LRESULT>(result);
            break;
        case Act::EndSession:
            SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &result);
            break;
        case Act::Suspend:
            SendMessageTimeoutW(main, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, SMTO_NORMAL, 5000, &result);
            break;
        case Act::CloseBoxThenCancel:
            PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            seen->question = AnswerBox(L"Exit", IDCANCEL);
            break;
        case Act::ClosePostedThenOk:
            PostMessageW(main, WM_CLOSE, 0, 0);
            seen->question = AnswerBox(L"Exit", IDOK);
            break;
    }
    if (act == Act::EndSession || act == Act::ClosePostedThenOk) {
        // The job says what it left, then the program ends by itself.
        seen->outcome = AnswerBox(L"Error", IDOK);
        return;
    }
    if (act == Act::Suspend) {
        // Said for the user to find on waking; the program stays.
        seen->outcome = AnswerBox(L"Error", IDOK);
        WaitFor([&] { return !FindOwnDialog(L"Error") && IsWindowEnabled(main); });
        seen->reasonAfter = win32ui::SessionHoldReason(main);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(res::kExitButton, BN_CLICKED), 0);
        return;
    }
    // The database's seven sectors take 5 s on a timed bus and the firmware
    // 1.5 s, and each much longer under Wine on a loaded machine.
    WaitFor(
        [&] {
            return ItemText(main, res::kStatusText).starts_with(L"Finished !") &&
                   (job == Job::Firmware || ItemText(main, res::kSectorText) == L"ALL DONE !!");
        },
        job == Job::Database ? 180000 : 120000);
    seen->finalStatus = ItemText(main, res::kStatusText);
    // A whole upgrade ends in a box that asks for a re-plug.
    seen->replug = AnswerBox(job == Job::Firmware ? L"Upgrade Software" : L"Upgrade System Data", IDOK);
    // The job is over once the dialog has let go of the hold (for the
    // database, when it takes in its worker's end): an EXIT before that
    // would rightly ask whether to stop a download still running.
    WaitFor([&] { return IsWindowEnabled(main) != FALSE && win32ui::SessionHoldReason(main).empty(); });
    seen->reasonAfter = win32ui::SessionHoldReason(main);
    // The buttons come back first, then the keyboard.
    WaitFor([&] { return FocusedId(main) == button; }, 5000);
    seen->focusAfter = FocusedId(main);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(res::kExitButton, BN_CLICKED), 0);
}

struct Case {
    const char* name;
    Job job;
    Act act;
    bool stops;
};

class Win32Session : public ::testing::TestWithParam<Case> {};

TEST_P(Win32Session, DownloadMeetsTheMessage) {
    const Case& c = GetParam();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"vz-session-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / L"firmware.hex";
    if (c.job == Job::Firmware) {
        // A data byte at 0, version 3.1 and language GERMAN at the end of the image.
        std::ofstream(file) << ":0100000012ED\n:027FFE0002314E\n:00000001FF\n";
    } else {
        file = folder / L"points.txt";
        std::ofstream(file) << "00112233081231235959\n480409C048DF64660A3C\nC80409C048DF64660A3C\n";
    }

    sim::Bus::instance().reset();
    auto device = std::make_shared<sim::Vuzuzod>();
    device->setModeCode(sim::Vuzuzod::kModeUpgrade);
    // Timed as a real bus is: the download lasts about 1.5 s.
    device->setFrameTiming(true);
    sim::Bus::instance().plug(device);

    Seen seen;
    std::thread user(Drive, c.job, c.act, file.wstring(), &seen);
    int code = vz::WinMain(reinterpret_cast<plat::InstanceHandle>(GetModuleHandleW(nullptr)));
    user.join();
    EXPECT_EQ(code, 0);

    ASSERT_TRUE(seen.reachedDownload) << "the download was not seen under way";
    EXPECT_EQ(seen.buttonsShownDisabled, 5) << "job buttons that looked pressable during the download";
    EXPECT_TRUE(seen.exitEnabled);
    if (c.job == Job::Firmware) {
        EXPECT_EQ(seen.reasonDuring, kReason);
        const std::vector<std::uint8_t> firmware = device->pageBytes(0);
        EXPECT_EQ(firmware[0x7FFF] == 0x31, !c.stops) << "the last byte of the image";
    } else {
        // Held from the worker's thread, on the dialog's.
        EXPECT_EQ(seen.reasonDuring, kDatabaseReason);
        EXPECT_EQ(device->pageBytes(1)[7], 2) << "the database's record count";
    }
    switch (c.act) {
        case Act::QueryEndSession: EXPECT_EQ(seen.queryResult, FALSE) << "the session end was let through"; break;
        case Act::EndSession:
        case Act::Suspend: break;
        case Act::CloseBoxThenCancel:
        case Act::ClosePostedThenOk: EXPECT_EQ(seen.question, kQuestion); break;
    }
    if (c.stops) {
        EXPECT_EQ(seen.outcome, kNotFinished);
        if (c.act == Act::Suspend) {
            EXPECT_EQ(seen.reasonAfter, L"") << "the hold outlived the download";
        }
    } else {
        EXPECT_EQ(seen.finalStatus, L"Finished !                     ");
        EXPECT_EQ(seen.replug, L"Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.");
        EXPECT_EQ(seen.reasonAfter, L"") << "the hold outlived the download";
        EXPECT_EQ(seen.focusAfter, c.job == Job::Firmware ? res::kFirmwareButton : res::kSystemDataButton);
    }
    sim::Bus::instance().reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Messages, Win32Session,
                         ::testing::Values(
                             Case{"QueryEndSessionIsRefusedAndTheDownloadEnds", Job::Firmware, Act::QueryEndSession,
                                  false},
                             Case{"EndSessionStopsItAndSaysSo", Job::Firmware, Act::EndSession, true},
                             Case{"SuspendStopsItAndSaysSo", Job::Firmware, Act::Suspend, true},
                             Case{"CloseBoxAsksAndCancelGoesOn", Job::Firmware, Act::CloseBoxThenCancel, false},
                             Case{"ClosePostedAsksAndOkStopsIt", Job::Firmware, Act::ClosePostedThenOk, true},
                             Case{"QueryEndSessionDuringTheDatabaseWorkersDownloadIsRefused", Job::Database,
                                  Act::QueryEndSession, false}),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
