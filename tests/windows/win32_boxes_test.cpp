// The real Win32 main dialog against the simulated VUZUZOD, driven from
// another thread as a user drives it: which window a box belongs to while
// "Save User Data As" or a file dialog is open, and the save dialog's
// question before it replaces a file. Clicks are real mouse input, so a
// click on a window that is disabled does nothing, as for a user.
//
// Every wait has a time limit. A driver that gives up closes whatever is
// open, so that the program ends and the test fails rather than hangs.
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "resources/resource_ids.h"
#include "simulator/bus/demo_device.h"
#include "simulator/bus/sim_bus.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kReInput =
    L"Please re-input the number under total number of user points\nEnter ALL, or a number from 1 to 5.";
constexpr int kMessageBoxText = 0xFFFF;
// The five points of the simulated device, as Read User Data saves them.
const std::vector<std::string> kDevicePoints{"48350E9FC3E03E770130", "482BC488460110830232", "48381FCA468998210150",
                                             "4832C2014674D3910346", "480E171AC6505693023C"};

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? TextOf(item) : std::wstring();
}

// The visible dialog windows of this process (dialogs, message boxes, file
// dialogs), topmost first.
std::vector<HWND> OwnDialogs() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t windowClass[16] = {};
            GetClassNameW(window, windowClass, 16);
            if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wcscmp(windowClass, L"#32770") == 0)
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> OwnDialogsTitled(const std::wstring& title) {
    std::vector<HWND> titled;
    for (HWND window : OwnDialogs())
        if (TextOf(window) == title) titled.push_back(window);
    return titled;
}

// The main dialog and dialog 116, known by their controls whatever their captions.
HWND OwnDialogWith(int id) {
    for (HWND window : OwnDialogs())
        if (GetDlgItem(window, id)) return window;
    return nullptr;
}
HWND MainDialog() { return OwnDialogWith(res::kReadUserDataButton); }
HWND SaveUserDataAs() { return OwnDialogWith(res::kNumberEdit); }

HWND OwnDialogTitled(const std::wstring& title) {
    std::vector<HWND> titled = OwnDialogsTitled(title);
    return titled.empty() ? nullptr : titled.front();
}

// The visible dialogs that the window owns: how the save dialog's question
// is found, whatever its title (Wine gives it the file dialog's own).
std::vector<HWND> OwnedDialogs(HWND owner) {
    std::vector<HWND> owned;
    for (HWND window : OwnDialogs())
        if (GetWindow(window, GW_OWNER) == owner) owned.push_back(window);
    return owned;
}

HWND FileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, cmb13);
    return box ? box : GetDlgItem(dialog, edt1);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < end; Sleep(10))
        if (done()) return true;
    return false;
}

// Lets a click or a message that went astray show its effect before the
// test looks: what must not happen gets this long to happen.
void Settle() { Sleep(400); }

// Whether another window lies over the middle of the control, where a click goes.
bool Covered(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    HWND top = WindowFromPoint(middle);
    return top != control && GetAncestor(top, GA_ROOT) != GetAncestor(control, GA_ROOT);
}

// A left click in the middle of the control, as the mouse gives it.
void Click(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    INPUT press[2]{};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, press, sizeof(INPUT));
}

void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// What a driver that gave up does: answers every box and closes every
// dialog but the main one, then presses EXIT, until the program has ended.
// A program that does not end even so ends the test run, failed.
void CloseEverything(const std::function<bool()>& ended) {
    int round = 0;
    const bool closed = WaitFor(
        [&] {
            if (ended()) return true;
            for (HWND window : OwnDialogs()) {
                if (window == MainDialog()) continue;
                // Cancel where there is a choice, but OK stops a job that EXIT asks about.
                if (TextOf(window) == L"Exit" || round % 2 == 1)
                    Press(window, IDOK);
                else
                    for (int id : {IDCANCEL, IDNO}) Press(window, id);
            }
            if (HWND main = MainDialog(); main && OwnDialogs().size() == 1) Press(main, res::kExitButton);
            ++round;
            Sleep(200);
            return ended();
        },
        60000);
    if (!closed) {
        std::fputs("FAIL: the program did not end after the test gave up; ending the test run\n", stderr);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
}

// Runs the program with the simulated VUZUZOD of the -sim program (five
// user points) while drive() acts as the user on its own thread. drive()
// returns an empty text when it got through, else what went wrong.
struct ProgramRun {
    std::wstring failure;
    std::vector<HWND> leftOpen;  // visible dialogs once the program has ended
    int code = -1;
};

ProgramRun RunProgram(const std::function<std::wstring()>& drive) {
    sim::Bus::instance().reset();
    std::shared_ptr<sim::Vuzuzod> device = sim::PlugDemoDevice();
    ProgramRun run;
    std::atomic<bool> ended{false};
    std::thread user([&] {
        run.failure = drive();
        if (!run.failure.empty()) CloseEverything([&] { return ended.load(); });
    });
    run.code = vz::WinMain(reinterpret_cast<plat::InstanceHandle>(GetModuleHandleW(nullptr)));
    ended = true;
    user.join();
    run.leftOpen = OwnDialogs();
    sim::Bus::instance().reset();
    return run;
}

// Read User Data, as far as "Save User Data As" showing its total.
HWND OpenSaveUserDataAs(HWND* main, std::wstring* failure) {
    if (!WaitFor([&] {
            *main = MainDialog();
            return *main && IsWindowEnabled(GetDlgItem(*main, res::kReadUserDataButton));
        })) {
        *failure = L"no main dialog with Read User Data enabled";
        return nullptr;
    }
    Press(*main, res::kReadUserDataButton);
    HWND asked = nullptr;
    if (!WaitFor([&] { return (asked = SaveUserDataAs()) != nullptr; }))
        *failure = L"no \"Save User Data As\"";
    return asked;
}

// The number the owner typed is more than the device holds: the box that
// asks for another belongs to "Save User Data As", which it keeps disabled,
// so Save As pressed again gives no second box; the main window stays
// disabled under the dialog until it closes, so EXIT cannot leave the
// dialog behind; once the dialog is cancelled EXIT ends the program.
TEST(Win32Boxes, ReInputBoxBelongsToSaveUserDataAsAndKeepsItDisabled) {
    struct Seen {
        HWND main = nullptr, asked = nullptr, box = nullptr, boxOwner = nullptr;
        bool askedEnabledDuringBox = true, mainEnabledDuringBox = true;
        std::size_t boxesAfterSecondPress = 0;
        bool askedEnabledAfterBox = false, mainEnabledAfterBox = true, askedOpenAfterExitPressed = false;
        std::wstring boxText, statusAtEnd;
    } seen;
    ProgramRun run = RunProgram([&]() -> std::wstring {
        std::wstring failure;
        seen.asked = OpenSaveUserDataAs(&seen.main, &failure);
        if (!seen.asked) return failure;
        SendMessageW(GetDlgItem(seen.asked, res::kNumberEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"99"));
        // A window just shown may not take a click yet: the first press is
        // made again until its box is there.
        if (!WaitFor([&] { return GetForegroundWindow() == seen.asked; }, 10000))
            return L"\"Save User Data As\" did not come to the front";
        if (!WaitFor(
                [&] {
                    Click(GetDlgItem(seen.asked, res::kSaveAsButton));
                    return WaitFor([&] { return (seen.box = OwnDialogTitled(L"Error")) != nullptr; }, 2000);
                },
                10000))
            return L"Save As with 99 gave no box";
        seen.boxText = ItemText(seen.box, kMessageBoxText);
        seen.boxOwner = GetWindow(seen.box, GW_OWNER);
        seen.askedEnabledDuringBox = IsWindowEnabled(seen.asked) != FALSE;
        seen.mainEnabledDuringBox = IsWindowEnabled(seen.main) != FALSE;

        // The owner moves the box off the dialog and presses Save As again.
        SetWindowPos(seen.box, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        HWND saveAs = GetDlgItem(seen.asked, res::kSaveAsButton);
        if (!WaitFor([&] { return !Covered(saveAs); }, 5000)) return L"the box still covers Save As";
        Click(saveAs);
        Settle();
        seen.boxesAfterSecondPress = OwnDialogsTitled(L"Error").size();
        // Every box is answered, one at a time.
        if (!WaitFor([&] {
                for (HWND box : OwnDialogsTitled(L"Error")) Press(box, IDOK);
                Sleep(100);
                return OwnDialogsTitled(L"Error").empty();
            }))
            return L"the boxes did not close";
        Settle();
        seen.askedEnabledAfterBox = IsWindowEnabled(seen.asked) != FALSE;
        seen.mainEnabledAfterBox = IsWindowEnabled(seen.main) != FALSE;

        // EXIT, clicked while the dialog is open (moved aside), does nothing.
        HWND exit = GetDlgItem(seen.main, res::kExitButton);
        RECT mainPlace{};
        GetWindowRect(seen.main, &mainPlace);
        SetWindowPos(seen.asked, nullptr, mainPlace.right, mainPlace.bottom, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!WaitFor([&] { return !Covered(exit); }, 5000)) return L"\"Save User Data As\" still covers EXIT";
        Click(exit);
        Settle();
        seen.askedOpenAfterExitPressed = IsWindowVisible(seen.asked) != FALSE;

        Press(seen.asked, res::kCancelButton);
        if (!WaitFor([&] { return !IsWindow(seen.asked) && IsWindowEnabled(seen.main); }))
            return L"Cancel did not close \"Save User Data As\"";
        seen.statusAtEnd = ItemText(seen.main, res::kStatusText);
        Press(seen.main, res::kExitButton);
        return L"";
    });
    EXPECT_EQ(run.failure, L"");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(seen.boxText, kReInput);
    EXPECT_EQ(seen.boxOwner, seen.asked) << "the box belongs to the main window, not to the dialog";
    EXPECT_FALSE(seen.askedEnabledDuringBox) << "the dialog takes input under its box";
    EXPECT_FALSE(seen.mainEnabledDuringBox);
    EXPECT_EQ(seen.boxesAfterSecondPress, 1u) << "Save As pressed again stacked another box";
    EXPECT_TRUE(seen.askedEnabledAfterBox);
    EXPECT_FALSE(seen.mainEnabledAfterBox) << "the main window was enabled under the open dialog";
    EXPECT_TRUE(seen.askedOpenAfterExitPressed) << "EXIT ended the program under the open dialog";
    EXPECT_EQ(seen.statusAtEnd.find(L"Done"), std::wstring::npos) << seen.statusAtEnd;
    EXPECT_TRUE(run.leftOpen.empty()) << "a dialog outlived the program";
}

// A close request from outside (another program, the taskbar) while the
// owner is in the save dialog: the question it asks belongs to the save
// dialog, which it keeps disabled; going on leaves the save dialog usable
// and the main window disabled under it.
TEST(Win32Boxes, QuestionAskedDuringTheSaveDialogBelongsToIt) {
    struct Seen {
        HWND main = nullptr, files = nullptr, question = nullptr, questionOwner = nullptr;
        bool filesEnabledDuringQuestion = true, mainEnabledDuringQuestion = true;
        bool filesEnabledAfter = false, mainEnabledAfter = true;
    } seen;
    ProgramRun run = RunProgram([&]() -> std::wstring {
        std::wstring failure;
        HWND asked = OpenSaveUserDataAs(&seen.main, &failure);
        if (!asked) return failure;
        Press(asked, res::kSaveAsButton);
        if (!WaitFor([&] {
                std::vector<HWND> owned = OwnedDialogs(seen.main);
                seen.files = owned.empty() ? nullptr : owned.front();
                return seen.files && FileNameBox(seen.files);
            }))
            return L"no save dialog";
        PostMessageW(seen.main, WM_CLOSE, 0, 0);
        if (!WaitFor([&] { return (seen.question = OwnDialogTitled(L"Exit")) != nullptr; }))
            return L"closing asked nothing";
        seen.questionOwner = GetWindow(seen.question, GW_OWNER);
        seen.filesEnabledDuringQuestion = IsWindowEnabled(seen.files) != FALSE;
        seen.mainEnabledDuringQuestion = IsWindowEnabled(seen.main) != FALSE;
        Press(seen.question, IDCANCEL);
        if (!WaitFor([&] { return !IsWindow(seen.question); })) return L"the question did not close";
        Settle();
        seen.filesEnabledAfter = IsWindowEnabled(seen.files) != FALSE;
        seen.mainEnabledAfter = IsWindowEnabled(seen.main) != FALSE;
        Press(seen.files, IDCANCEL);
        if (!WaitFor([&] { return !IsWindow(seen.files) && IsWindowEnabled(seen.main); }))
            return L"the save dialog did not close";
        Press(seen.main, res::kExitButton);
        return L"";
    });
    EXPECT_EQ(run.failure, L"");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(seen.questionOwner, seen.files) << "the question does not belong to the save dialog";
    EXPECT_FALSE(seen.filesEnabledDuringQuestion);
    EXPECT_FALSE(seen.mainEnabledDuringQuestion);
    EXPECT_TRUE(seen.filesEnabledAfter);
    EXPECT_FALSE(seen.mainEnabledAfter) << "the main window was enabled under the open save dialog";
    EXPECT_TRUE(run.leftOpen.empty()) << "a dialog outlived the program";
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> PointLines(const std::string& text) {
    std::vector<std::string> points;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != ';') points.push_back(line);
        start = end + 1;
    }
    return points;
}

// The save dialog of Read User Data, given the name of a file that is
// there: it asks first; yes replaces the file with the whole new one,
// no brings the owner back to the dialog and leaves the file untouched.
struct ReplaceCase {
    const char* name;
    bool confirm;
    const wchar_t* typed;  // the name typed: the dialog may add the extension
};
class Win32SaveReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Win32SaveReplace, SaveDialogAsksBeforeReplacingAFile) {
    const ReplaceCase& c = GetParam();
    const fs::path folder =
        fs::temp_directory_path() / (L"vz-replace-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(c.confirm));
    fs::create_directories(folder);
    const fs::path target = folder / L"points.txt";
    const std::string old = ";====\n; kept from before\n0102030405060708090A\n";
    std::ofstream(target, std::ios::binary) << old;

    struct Seen {
        HWND main = nullptr, files = nullptr, prompt = nullptr;
        std::wstring promptText, status;
        bool filesOpenAfterNo = false, filesEnabledAfterNo = false;
    } seen;
    ProgramRun run = RunProgram([&]() -> std::wstring {
        std::wstring failure;
        HWND asked = OpenSaveUserDataAs(&seen.main, &failure);
        if (!asked) return failure;
        Press(asked, res::kSaveAsButton);
        if (!WaitFor([&] {
                std::vector<HWND> owned = OwnedDialogs(seen.main);
                seen.files = owned.empty() ? nullptr : owned.front();
                return seen.files && FileNameBox(seen.files);
            }))
            return L"no save dialog";
        const std::wstring name = (folder / c.typed).wstring();
        SendMessageW(FileNameBox(seen.files), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        Press(seen.files, IDOK);
        // The question is the save dialog's own box, whatever its title.
        if (!WaitFor([&] {
                std::vector<HWND> owned = OwnedDialogs(seen.files);
                seen.prompt = owned.empty() ? nullptr : owned.front();
                return seen.prompt != nullptr;
            }))
            return L"the save dialog did not ask before replacing";
        seen.promptText = ItemText(seen.prompt, kMessageBoxText);
        Press(seen.prompt, c.confirm ? IDYES : IDNO);
        if (!WaitFor([&] { return !IsWindow(seen.prompt); })) return L"the question did not close";
        if (!c.confirm) {
            Settle();
            seen.filesOpenAfterNo = IsWindowVisible(seen.files) != FALSE;
            seen.filesEnabledAfterNo = IsWindowEnabled(seen.files) != FALSE;
            Press(seen.files, IDCANCEL);
        }
        if (!WaitFor([&] { return !IsWindow(seen.files) && IsWindowEnabled(seen.main); }))
            return L"the save dialog did not close";
        if (!WaitFor([&] { return !ItemText(seen.main, res::kStatusText).starts_with(L"Read All User Points"); }))
            return L"the job did not end";
        seen.status = ItemText(seen.main, res::kStatusText);
        Press(seen.main, res::kExitButton);
        return L"";
    });
    EXPECT_EQ(run.failure, L"");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(seen.promptText, L"");
    const std::string now = ReadBytes(target);
    if (c.confirm) {
        EXPECT_EQ(PointLines(now), kDevicePoints) << now;
        EXPECT_TRUE(seen.status.starts_with(L"Saved 5 user points to ")) << seen.status;
    } else {
        EXPECT_TRUE(seen.filesOpenAfterNo && seen.filesEnabledAfterNo) << "No did not bring the owner back to the dialog";
        EXPECT_EQ(now, old);
        EXPECT_TRUE(seen.status.starts_with(L"Read, nothing saved !")) << seen.status;
    }
    // Nothing beside it: no temporary file left over.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(run.leftOpen.empty()) << "a dialog outlived the program";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Answers, Win32SaveReplace,
                         ::testing::Values(ReplaceCase{"YesReplacesTheFileWhole", true, L"points.txt"},
                                           ReplaceCase{"NoLeavesTheFileUntouched", false, L"points.txt"},
                                           ReplaceCase{"NameWithoutExtensionAsksToo", false, L"points"}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& param) { return std::string(param.param.name); });

}  // namespace
