// The Win32 dialogs, run under Wine on a display: the windows built from
// the shared description, the keys of dialog 116, the messages the dialog
// procedures get, waiting for a thread on the dialog, message boxes, the
// file dialogs, and texts in other scripts through all of them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>
#include <dlgs.h>
#undef CreateEvent

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/win32/dialog_builder.h"
#include "platform/win32/dialog_images.h"
#include "platform/win32/file_dialogs.h"
#include "platform/win32/whole_text_static.h"
#include "platform/win32/wide_text.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "userpoints/user_point_file.h"

namespace {

plat::InstanceHandle Instance() { return reinterpret_cast<plat::InstanceHandle>(GetModuleHandleA(nullptr)); }
HWND ToWindow(plat::WindowHandle window) { return reinterpret_cast<HWND>(window); }

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

const char* ExpectedClass(res::ControlKind kind) {
    switch (kind) {
        case res::ControlKind::PushButton:
        case res::ControlKind::GroupBox: return "Button";
        case res::ControlKind::StaticText:
        case res::ControlKind::Bitmap: return "Static";
        case res::ControlKind::ProgressBar: return "msctls_progress32";
        case res::ControlKind::Edit: return "Edit";
    }
    return "";
}

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class Win32Dialogs : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { plat::RegisterControlClasses(); }
};

// Every control of the description is there, in its order, with its class,
// styles, text and place; the dialog has its caption, size and frame.
TEST_P(Win32Dialogs, WindowIsBuiltFromTheSharedDescription) {
    const res::DialogTemplate* description = res::FindDialogTemplate(GetParam());
    ASSERT_NE(description, nullptr);
    win32ui::DialogTemplateImage image(*description);
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), image.get(), nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(TextOf(dialog), description->caption);
    auto style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, description->minimizeBox);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    RECT expectedClient{0, 0, description->width, description->height};
    MapDialogRect(dialog, &expectedClient);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, expectedClient.right);
    EXPECT_EQ(client.bottom, expectedClient.bottom);

    HWND child = GetWindow(dialog, GW_CHILD);
    for (int i = 0; i < description->controlCount; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const res::ControlTemplate& control = description->controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + control.text + "\"");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), control.id == -1 ? 0xFFFF : control.id);
        EXPECT_STRCASEEQ(ClassOf(child).c_str(), ExpectedClass(control.kind));
        auto childStyle = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
        EXPECT_EQ((childStyle & WS_TABSTOP) != 0, (control.style & res::kStyleTabStop) != 0);
        if (control.kind == res::ControlKind::PushButton) {
            EXPECT_EQ((childStyle & 0x0F) == BS_DEFPUSHBUTTON, (control.style & res::kStyleDefaultButton) != 0);
        }
        if (control.kind == res::ControlKind::StaticText) {
            EXPECT_EQ((childStyle & SS_TYPEMASK) == SS_RIGHT, (control.style & res::kStyleAlignRight) != 0);
        }
        if (control.kind == res::ControlKind::ProgressBar) {
            EXPECT_TRUE(childStyle & PBS_SMOOTH);
        }
        if (control.kind == res::ControlKind::Edit) {
            // Screen readers name an edit by the text just before it.
            HWND label = GetWindow(child, GW_HWNDPREV);
            ASSERT_NE(label, nullptr);
            EXPECT_STRCASEEQ(ClassOf(label).c_str(), "Static");
            EXPECT_NE(TextOf(label), "");
        }

        // Windows maps the place and the size each on their own.
        RECT mapped{control.x, control.y, control.width, control.height};
        MapDialogRect(dialog, &mapped);
        RECT expected{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
        RECT actual;
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        if (control.kind == res::ControlKind::Bitmap) {
            // The control takes the size of its image: the logo.
            auto bitmap = reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
            ASSERT_NE(bitmap, nullptr) << "bitmap " << control.imageId << " not found";
            BITMAP info{};
            GetObjectA(bitmap, sizeof info, &info);
            EXPECT_EQ(info.bmWidth, 131);
            EXPECT_EQ(info.bmHeight, 21);
        } else {
            EXPECT_EQ(actual.right, expected.right);
            EXPECT_EQ(actual.bottom, expected.bottom);
            EXPECT_EQ(TextOf(child), control.text);
        }
    }
    EXPECT_EQ(child, nullptr) << "no control beyond the description";
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, Win32Dialogs, ::testing::Values(res::kMainDialog, res::kSaveUserDataDialog));

TEST(Win32Resources, IconAndLogoAreFoundUnderTheirIds) {
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(res::kAppIcon), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */),
              nullptr);
    EXPECT_NE(plat::LoadAppIcon(Instance(), res::kAppIcon), nullptr);
    for (int id : {res::kLogoBitmap, res::kLogoBitmap2x}) {
        HBITMAP logo = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
        ASSERT_NE(logo, nullptr) << id;
        DeleteObject(logo);
    }
}

// The programs declare themselves aware of the display's scale: Windows
// then lays their dialogs out at the display's resolution rather than
// stretch a picture of them drawn at 100 %. Per monitor where Windows can,
// else of the system's scale. (Wine treats every program as aware, so it is
// the declaration that is read back, as Windows reads it.)
std::wstring ManifestSetting(const wchar_t* space, const wchar_t* name) {
    wchar_t value[128] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, nullptr, space, name, value, 127, &written)) return L"(none)";
    return value;
}

TEST(Win32Resources, ProgramIsAwareOfTheDisplaysScale) {
    EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, System");
    EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true");
}

SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

// 24-bit pixels, top row first, rows packed.
std::vector<std::uint8_t> PixelsOf(HBITMAP bitmap) {
    SIZE size = SizeOf(bitmap);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, size.cx, -size.cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const int stride = (size.cx * 3 + 3) & ~3;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride * size.cy));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.cy), padded.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < size.cy; ++y)
        pixels.insert(pixels.end(), padded.begin() + y * stride, padded.begin() + y * stride + size.cx * 3);
    return pixels;
}

double MeanOfChannel(const std::vector<std::uint8_t>& pixels, int channel) {
    double sum = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < pixels.size(); i += 3) sum += pixels[i];
    return sum / static_cast<double>(pixels.size() / 3);
}

// The logo at the sizes of 100 % and 200 % is the drawing for that size,
// pixel for pixel; at any other size it is the drawing scaled, its colours
// kept.
TEST(Win32Resources, LogoIsDrawnOrScaledToEachSize) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HBITMAP drawn = LoadBitmapA(instance, MAKEINTRESOURCEA(res::kLogoBitmap));
    HBITMAP drawn2x = LoadBitmapA(instance, MAKEINTRESOURCEA(res::kLogoBitmap2x));
    ASSERT_TRUE(drawn && drawn2x);
    const std::vector<std::uint8_t> original = PixelsOf(drawn);
    struct Case {
        SIZE size;
        HBITMAP same;  // the drawing it must equal, if any
    } cases[] = {{{131, 21}, drawn}, {{262, 42}, drawn2x}, {{150, 24}, nullptr}, {{188, 30}, nullptr},
                 {{197, 32}, nullptr}, {{393, 63}, nullptr}, {{98, 16}, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.cx) + " x " + std::to_string(c.size.cy));
        HBITMAP logo = win32ui::LoadBitmapSized(instance, res::kLogoBitmap, c.size);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(SizeOf(logo).cx, c.size.cx);
        EXPECT_EQ(SizeOf(logo).cy, c.size.cy);
        const std::vector<std::uint8_t> pixels = PixelsOf(logo);
        if (c.same) {
            EXPECT_EQ(pixels, PixelsOf(c.same));
        } else {
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(MeanOfChannel(pixels, channel), MeanOfChannel(original, channel), 4.0) << channel;
        }
        DeleteObject(logo);
    }
    EXPECT_EQ(win32ui::LoadBitmapSized(instance, 4242, SIZE{10, 10}), nullptr);
    DeleteObject(drawn);
    DeleteObject(drawn2x);
}

// A dialog procedure for the tests below: each test gives it what to do
// when the dialog opens, and it ends the dialog by itself after 5 s so
// that a fault shows as a failure rather than a hang.
struct Probe {
    void (*onOpen)(plat::WindowHandle dialog);
    std::uintptr_t lastSysCommand = 0;
    int command = 0;
    bool postedSeen = false;
};
Probe* probe = nullptr;

constexpr UINT kTimerId = 77;
constexpr std::uint32_t kPosted = plat::kMsgUser + 5;

std::intptr_t ProbeProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    switch (message) {
        case plat::kMsgInitDialog:
            SetTimer(ToWindow(dialog), kTimerId, 5000, nullptr);
            probe->onOpen(dialog);
            return true;
        case WM_TIMER:
            if (wParam == kTimerId) plat::EndDialog(dialog, -2);
            return true;
        case plat::kMsgDeviceChange: plat::EndDialog(dialog, 7); return true;
        case plat::kMsgSysCommand: probe->lastSysCommand = wParam; return false;
        case plat::kMsgCommand:
            if (HIWORD(wParam) != BN_CLICKED) return false;  // the edit's notifications
            probe->command = static_cast<int>(wParam & 0xFFFF);
            plat::EndDialog(dialog, 1);
            return true;
        case kPosted: probe->postedSeen = true; return true;
        default: return false;
    }
}

std::intptr_t RunProbe(Probe& p, int templateId = res::kSaveUserDataDialog) {
    probe = &p;
    std::intptr_t result = plat::RunModalDialog(Instance(), templateId, nullptr, ProbeProc, 0);
    probe = nullptr;
    return result;
}

TEST(Win32Ui, DeviceChangeIsPostedToTheOpenDialogs) {
    Probe p{[](plat::WindowHandle) { plat::NotifyDeviceChange(); }};
    EXPECT_EQ(RunProbe(p), 7);
}

// Windows tells every window of every device change on the machine; a
// dialog hears only of HID interfaces that arrive or are removed, and of
// several in a row only once.
struct DeviceChangeCase {
    const char* what;
    WPARAM kind;
    DWORD deviceType;
    GUID interfaceClass;
    int heard;
};

void PrintTo(const DeviceChangeCase& c, std::ostream* out) { *out << c.what; }

const GUID kHidClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
const GUID kDiskClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

void SendDeviceChange(HWND dialog, WPARAM kind, DWORD deviceType, const GUID& interfaceClass) {
    DEV_BROADCAST_DEVICEINTERFACE_A record{};
    record.dbcc_size = sizeof record;
    record.dbcc_devicetype = deviceType;
    record.dbcc_classguid = interfaceClass;
    SendMessageA(dialog, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(&record));
}

const DeviceChangeCase* deviceChangeCase;
int changesHeard;
constexpr std::uint32_t kChangesSent = plat::kMsgUser + 6;

std::intptr_t CountingProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    switch (message) {
        case plat::kMsgInitDialog:
            SetTimer(ToWindow(dialog), kTimerId, 5000, nullptr);
            for (int i = 0; i < 3; ++i)
                SendDeviceChange(ToWindow(dialog), deviceChangeCase->kind, deviceChangeCase->deviceType,
                                 deviceChangeCase->interfaceClass);
            plat::PostDialogMessage(dialog, kChangesSent, 0, 0);
            return true;
        case plat::kMsgDeviceChange: ++changesHeard; return true;
        case kChangesSent: plat::EndDialog(dialog, changesHeard); return true;
        case WM_TIMER:
            if (wParam == kTimerId) plat::EndDialog(dialog, -2);
            return true;
        default: return false;
    }
}

class Win32DeviceChanges : public ::testing::TestWithParam<DeviceChangeCase> {};

TEST_P(Win32DeviceChanges, DialogHearsOnlyOfHidInterfacesAndOfABurstOnce) {
    deviceChangeCase = &GetParam();
    changesHeard = 0;
    EXPECT_EQ(plat::RunModalDialog(Instance(), res::kMainDialog, nullptr, CountingProc, 0), GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Win32DeviceChanges,
    ::testing::Values(DeviceChangeCase{"HidArrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kHidClass, 1},
                      DeviceChangeCase{"HidRemoved", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, kHidClass, 1},
                      DeviceChangeCase{"HidAskedToStop", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, kHidClass, 0},
                      DeviceChangeCase{"DiskArrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kDiskClass, 0},
                      DeviceChangeCase{"VolumeArrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, kHidClass, 0},
                      DeviceChangeCase{"SomeDeviceChanged", DBT_DEVNODES_CHANGED, 0, GUID{}, 0}),
    [](const ::testing::TestParamInfo<DeviceChangeCase>& param) { return std::string(param.param.what); });

// Once the dialog has heard of a change, the next one is heard again.
TEST(Win32Ui, ChangeAfterOneHeardIsHeardToo) {
    Probe p{[](plat::WindowHandle dialog) {
        SendDeviceChange(ToWindow(dialog), DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, kHidClass);
    }};
    probe = &p;
    static bool secondSent;
    secondSent = false;
    std::intptr_t result = plat::RunModalDialog(
        Instance(), res::kMainDialog, nullptr,
        [](plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
            // The first change heard sends the removal; the second ends the dialog.
            if (message == plat::kMsgDeviceChange && !secondSent) {
                secondSent = true;
                SendDeviceChange(ToWindow(dialog), DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, kHidClass);
                return true;
            }
            return ProbeProc(dialog, message, wParam, lParam);
        },
        0);
    probe = nullptr;
    EXPECT_TRUE(secondSent);
    EXPECT_EQ(result, 7);
}

int IconWidth(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

HICON IconOf(plat::WindowHandle dialog, WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageA(ToWindow(dialog), WM_GETICON, which, 0));
}

// Each window gets the icon at the sizes its resolution asks for, not one
// size stretched by Windows; again when it moves to a monitor of another
// scale (WM_DPICHANGED, which tells the new resolution).
TEST(Win32Ui, WindowGetsItsIconsAtTheSizesOfItsResolution) {
    static int big, small, smallAfterChange, expectedAfterChange;
    big = small = smallAfterChange = 0;
    constexpr UINT kChangedDpi = 144;
    using ForDpi = int(WINAPI*)(int, UINT);
    auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetSystemMetricsForDpi")));
    ASSERT_NE(forDpi, nullptr);
    expectedAfterChange = forDpi(SM_CXSMICON, kChangedDpi);
    Probe p{[](plat::WindowHandle dialog) {
        plat::SetWindowIcon(dialog, plat::LoadAppIcon(Instance(), res::kAppIcon));
        big = IconWidth(IconOf(dialog, ICON_BIG));
        small = IconWidth(IconOf(dialog, ICON_SMALL));
        RECT suggested{0, 0, 600, 400};
        SendMessageA(ToWindow(dialog), WM_DPICHANGED, MAKEWPARAM(kChangedDpi, kChangedDpi),
                     reinterpret_cast<LPARAM>(&suggested));
        plat::PostDialogMessage(dialog, kPosted, 0, 0);
    }};
    probe = &p;
    std::intptr_t result = plat::RunModalDialog(
        Instance(), res::kMainDialog, nullptr,
        [](plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
            // The rescale was posted before this.
            if (message == kPosted) {
                smallAfterChange = IconWidth(IconOf(dialog, ICON_SMALL));
                plat::EndDialog(dialog, 6);
                return true;
            }
            return ProbeProc(dialog, message, wParam, lParam);
        },
        0);
    probe = nullptr;
    EXPECT_EQ(result, 6);
    EXPECT_EQ(big, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(small, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(smallAfterChange, expectedAfterChange);
    EXPECT_NE(expectedAfterChange, small) << "the test's resolution changes nothing";
}

TEST(Win32Ui, SystemCommandReachesTheProcedureWithoutWindowsOwnLowBits) {
    Probe p{[](plat::WindowHandle dialog) {
        SendMessageA(ToWindow(dialog), WM_SYSCOMMAND, SC_CLOSE | 2, 0);
        plat::EndDialog(dialog, 3);
    }};
    EXPECT_EQ(RunProbe(p), 3);
    EXPECT_EQ(p.lastSysCommand, plat::kSysCommandClose);
}

// Where the procedure puts the focus while the dialog initialises is where
// it is once the dialog is up; with no enabled control named, on the
// dialog itself, which keeps it when given it again rather than pass it on
// to the first tab stop. An edit's text is selected.
struct FocusCase {
    const char* what;
    int id;
    bool disabled;
    int expected;  // a control id, or 0 for the dialog itself
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.what; }

class Win32DialogFocus : public ::testing::TestWithParam<FocusCase> {};

const FocusCase* focusCase;
HWND focusAfterStart;
HWND focusWhenGivenAgain;
DWORD editSelection;
constexpr std::uint32_t kFocusCheck = plat::kMsgUser + 7;

std::intptr_t FocusProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    HWND window = ToWindow(dialog);
    switch (message) {
        case plat::kMsgInitDialog:
            SetTimer(window, kTimerId, 5000, nullptr);
            plat::SetDialogItemText(dialog, res::kNumberEdit, "ALL");
            if (focusCase->disabled) plat::EnableDialogItem(dialog, focusCase->id, false);
            plat::SetDialogFocus(dialog, focusCase->id);
            // Posted messages come once the dialog is up.
            plat::PostDialogMessage(dialog, kFocusCheck, 0, 0);
            return true;
        case kFocusCheck:
            focusAfterStart = GetFocus();
            editSelection = static_cast<DWORD>(SendDlgItemMessageA(window, res::kNumberEdit, EM_GETSEL, 0, 0));
            SetFocus(window);
            focusWhenGivenAgain = GetFocus();
            plat::EndDialog(dialog, 1);
            return true;
        case WM_TIMER:
            if (wParam == kTimerId) plat::EndDialog(dialog, -2);
            return true;
        default: return false;
    }
}

TEST_P(Win32DialogFocus, FocusIsWhereTheProcedurePutIt) {
    focusCase = &GetParam();
    focusAfterStart = focusWhenGivenAgain = nullptr;
    editSelection = 0;
    static HWND dialogWindow;
    // The dialog's window, known only once it is up.
    ASSERT_EQ(plat::RunModalDialog(
                  Instance(), res::kSaveUserDataDialog, nullptr,
                  [](plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) -> std::intptr_t {
                      dialogWindow = ToWindow(dialog);
                      return FocusProc(dialog, message, wParam, lParam);
                  },
                  0),
              1);
    HWND expected = GetParam().expected ? GetDlgItem(dialogWindow, GetParam().expected) : dialogWindow;
    ASSERT_NE(focusAfterStart, nullptr);
    EXPECT_EQ(GetDlgCtrlID(focusAfterStart), GetDlgCtrlID(expected));
    EXPECT_EQ(focusAfterStart == dialogWindow, GetParam().expected == 0);
    if (GetParam().expected == 0) {
        EXPECT_EQ(focusWhenGivenAgain, dialogWindow);
    }
    if (GetParam().expected == res::kNumberEdit) {
        EXPECT_EQ(editSelection, static_cast<DWORD>(MAKELONG(0, 3))) << "\"ALL\" selected";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, Win32DialogFocus,
                         ::testing::Values(FocusCase{"Edit", res::kNumberEdit, false, res::kNumberEdit},
                                           FocusCase{"Button", res::kCancelButton, false, res::kCancelButton},
                                           FocusCase{"NoControl", 0, false, 0},
                                           FocusCase{"DisabledControl", res::kCancelButton, true, 0}),
                         [](const ::testing::TestParamInfo<FocusCase>& param) { return std::string(param.param.what); });

// Enter presses the default button of dialog 116 and Esc its Cancel (2),
// wherever the focus is.
struct KeyCase {
    WORD key;
    int command;
};
class Win32DialogKeys : public ::testing::TestWithParam<KeyCase> {};

WORD pressedKey;

TEST_P(Win32DialogKeys, KeyGivesTheCommandOfItsButton) {
    pressedKey = GetParam().key;
    Probe p{[](plat::WindowHandle dialog) {
        HWND edit = GetDlgItem(ToWindow(dialog), res::kNumberEdit);
        PostMessageA(ToWindow(dialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        PostMessageA(edit, WM_KEYDOWN, pressedKey, 1);
    }};
    EXPECT_EQ(RunProbe(p), 1);
    EXPECT_EQ(p.command, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(EnterAndEscape, Win32DialogKeys,
                         ::testing::Values(KeyCase{VK_RETURN, res::kSaveAsButton}, KeyCase{VK_ESCAPE, res::kCancelButton}));

// While the dialog's thread waits for a thread, that thread's calls on the
// dialog are carried out (else both would wait for ever); posted messages
// wait for the dialog's own loop.
TEST(Win32Ui, WaitOnDialogCarriesOutTheThreadsCallsButNoPostedMessage) {
    static plat::WindowHandle waitingDialog;
    static std::uint32_t waitResult;
    static bool postedBeforeEnd;
    static char textAfterWait[64];
    Probe p{[](plat::WindowHandle dialog) {
        waitingDialog = dialog;
        plat::PostDialogMessage(dialog, kPosted, 0, 0);
        plat::ThreadHandle worker = plat::StartThread(
            [](void*) -> std::uint32_t {
                plat::SetDialogItemText(waitingDialog, res::kTotalPointsText, "set by the worker");
                return 0;
            },
            nullptr);
        waitResult = plat::WaitForThreadOnDialog(worker, 5000);
        plat::CloseThread(worker);
        postedBeforeEnd = probe->postedSeen;
        plat::GetDialogItemText(dialog, res::kTotalPointsText, textAfterWait, sizeof textAfterWait);
        plat::EndDialog(dialog, 5);
    }};
    EXPECT_EQ(RunProbe(p), 5);
    EXPECT_EQ(waitResult, 0u);
    EXPECT_STREQ(textAfterWait, "set by the worker");
    EXPECT_FALSE(postedBeforeEnd);
}

// A worker's status and bar updates do not wait for a busy dialog thread (a
// report that waited for it could miss its frame on the bus); they land in
// the order made, before the worker's next call that waits for an answer.
struct WorkerUpdates {
    plat::WindowHandle dialog = nullptr;
    plat::WindowHandle bar = nullptr;
    std::atomic<bool> posted{false};
    char readBack[64] = {};
};

std::uint32_t UpdateTenTimes(void* param) {
    auto* updates = static_cast<WorkerUpdates*>(param);
    for (int i = 0; i <= 10; ++i) {
        plat::SetDialogItemText(updates->dialog, res::kStatusText, ("update " + std::to_string(i)).c_str());
        plat::SetProgressPosition(updates->bar, i * 10);
    }
    updates->posted = true;
    plat::GetDialogItemText(updates->dialog, res::kStatusText, updates->readBack, sizeof updates->readBack);
    return 0;
}

TEST(Win32Ui, WorkerUpdatesDoNotWaitForTheDialogsThreadAndLandInOrder) {
    static WorkerUpdates updates;
    static bool postedWhileBusy;
    static std::string textWhileBusy;
    static std::uint32_t waitResult;
    static std::string textAfter;
    static LRESULT barAfter;
    Probe p{[](plat::WindowHandle dialog) {
        updates.dialog = dialog;
        updates.bar = plat::GetDialogItem(dialog, res::kProgressBar);
        HWND status = GetDlgItem(ToWindow(dialog), res::kStatusText);
        plat::ThreadHandle worker = plat::StartThread(UpdateTenTimes, &updates);
        // Busy: this thread takes no message meanwhile.
        for (int ms = 0; ms < 5000 && !updates.posted; ++ms) Sleep(1);
        postedWhileBusy = updates.posted;
        textWhileBusy = TextOf(status);
        waitResult = plat::WaitForThreadOnDialog(worker, 5000);
        plat::CloseThread(worker);
        textAfter = TextOf(status);
        barAfter = SendMessageW(ToWindow(updates.bar), PBM_GETPOS, 0, 0);
        plat::EndDialog(dialog, 4);
    }};
    EXPECT_EQ(RunProbe(p, res::kMainDialog), 4);
    EXPECT_TRUE(postedWhileBusy);
    EXPECT_NE(textWhileBusy, "update 10");
    EXPECT_EQ(waitResult, 0u);
    EXPECT_STREQ(updates.readBack, "update 10");
    EXPECT_EQ(textAfter, "update 10");
    EXPECT_EQ(barAfter, 100);
}

// The status line shows a result whole: each shown line fits the control in
// its own font, the text is all there or its two ends around one mark, and
// the window text and the tooltip keep the whole of it.
struct WholeTextSeen {
    std::wstring whole, shown, windowText, tip;
    std::vector<int> lineWidths;
    int clientWidth = 0, clientHeight = 0, lineHeight = 0;
    UINT dpi = 0;
};

TEST(Win32Ui, StatusLineShowsResultsWholeOrShortenedInTheMiddle) {
    static std::vector<std::string> texts = {
        "Read All User Points...Done",
        "Finished ! Wrote 810 user points and read them back; the VUZUZOD holds 815 of 819.",
        "Saved 5 user points to C:\\Users\\owner\\Documents\\VUZUZOD backups\\2026 summer trip through the "
        "mountains\\second week\\points-home1.txt",
        std::string(400, 'x'),
    };
    static std::vector<WholeTextSeen> seen;
    seen.clear();
    Probe p{[](plat::WindowHandle dialog) {
        HWND status = GetDlgItem(ToWindow(dialog), res::kStatusText);
        for (const std::string& text : texts) {
            plat::SetDialogItemText(dialog, res::kStatusText, text.c_str());
            WholeTextSeen s;
            s.whole = win32text::WideFromUtf8(text.c_str());
            s.shown = win32ui::ShownWholeText(status);
            s.windowText.resize(static_cast<std::size_t>(GetWindowTextLengthW(status)) + 1);
            s.windowText.resize(static_cast<std::size_t>(
                GetWindowTextW(status, s.windowText.data(), static_cast<int>(s.windowText.size()))));
            s.tip = win32ui::WholeTextTip(status);
            s.dpi = win32ui::DpiOf(status);
            RECT client{};
            GetClientRect(status, &client);
            s.clientWidth = client.right;
            s.clientHeight = client.bottom;
            HDC dc = GetDC(status);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            s.lineHeight = metrics.tmHeight;
            std::size_t at = 0;
            while (at <= s.shown.size()) {
                std::size_t end = s.shown.find(L'\n', at);
                if (end == std::wstring::npos) end = s.shown.size();
                SIZE size{};
                GetTextExtentPoint32W(dc, s.shown.c_str() + at, static_cast<int>(end - at), &size);
                s.lineWidths.push_back(size.cx);
                at = end + 1;
            }
            SelectObject(dc, old);
            ReleaseDC(status, dc);
            seen.push_back(s);
        }
        plat::EndDialog(dialog, 4);
    }};
    EXPECT_EQ(RunProbe(p, res::kMainDialog), 4);
    ASSERT_EQ(seen.size(), texts.size());
    const bool shortened[] = {false, false, true, true};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const WholeTextSeen& s = seen[i];
        SCOPED_TRACE(texts[i] + " at " + std::to_string(s.dpi) + " DPI");
        EXPECT_EQ(s.windowText, s.whole);
        EXPECT_EQ(s.tip, s.whole);
        EXPECT_LE(s.lineWidths.size(), 2u);
        EXPECT_LE(static_cast<int>(s.lineWidths.size()) * s.lineHeight, s.clientHeight);
        for (int width : s.lineWidths) EXPECT_LE(width, s.clientWidth);
        std::wstring flat = s.shown, whole = s.whole;
        std::erase_if(flat, [](wchar_t c) { return c == L'\n' || c == L' '; });
        std::erase_if(whole, [](wchar_t c) { return c == L' '; });
        const std::size_t mark = flat.find(L'\u2026');
        EXPECT_EQ(mark != std::wstring::npos, shortened[i]);
        if (mark == std::wstring::npos) {
            EXPECT_EQ(flat, whole);
            continue;
        }
        EXPECT_TRUE(whole.starts_with(flat.substr(0, mark)));
        EXPECT_TRUE(whole.ends_with(flat.substr(mark + 1)));
    }
    // The file name stays in sight.
    EXPECT_TRUE(seen[2].shown.ends_with(L"points-home1.txt"));
}

// A job holding the dialog thread calls KeepWindowsResponsive between its
// reports: the system's check that the thread lives (a message sent from
// another thread, as the hung-window test sends) is answered, while a posted
// message still waits for the job's end.
TEST(Win32Ui, BusyDialogThreadAnswersTheSystemButTakesNoPostedMessage) {
    static bool answered;
    static bool postedDuringJob;
    Probe p{[](plat::WindowHandle dialog) {
        HWND window = ToWindow(dialog);
        plat::PostDialogMessage(dialog, kPosted, 0, 0);
        std::atomic<bool> done{false};
        std::thread check([&] {
            DWORD_PTR result = 0;
            answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0;
            done = true;
        });
        // The job: a poll every millisecond, as the transport polls a write.
        for (int poll = 0; poll < 5000 && !done; ++poll) {
            plat::KeepWindowsResponsive();
            Sleep(1);
        }
        check.join();
        postedDuringJob = probe->postedSeen;
        plat::EndDialog(dialog, 3);
    }};
    EXPECT_EQ(RunProbe(p), 3);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(postedDuringJob);
}

TEST(Win32Ui, WaitOnDialogGivesUpAfterItsTime) {
    plat::EventHandle never = plat::CreateEvent(true, false);
    plat::ThreadHandle worker = plat::StartThread(
        [](void* event) -> std::uint32_t {
            auto handle = static_cast<plat::EventHandle>(event);
            plat::WaitForEvents(1, &handle, plat::kInfinite);
            return 0;
        },
        never);
    EXPECT_EQ(plat::WaitForThreadOnDialog(worker, 30), plat::kWaitTimeout);
    plat::SetEvent(never);
    EXPECT_EQ(plat::WaitForThreadOnDialog(worker, 5000), 0u);
    plat::CloseThread(worker);
    plat::CloseEvent(never);
}

TEST(Win32Ui, ControlCallsOnMissingControlsDoNothing) {
    Probe p{[](plat::WindowHandle dialog) {
        char text[16];
        std::memset(text, 'x', sizeof text);
        plat::GetDialogItemText(dialog, res::kListenerText, text, sizeof text);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(plat::GetDialogItem(dialog, res::kListenerText), nullptr);
        plat::SetDialogItemText(dialog, res::kListenerText, "nowhere");
        plat::SetProgressPosition(nullptr, 5);
        plat::EnableDialogItem(dialog, res::kListenerText, false);
        plat::EndDialog(dialog, 9);
    }};
    EXPECT_EQ(RunProbe(p, res::kMainDialog), 9);
}

// Texts in other scripts than Latin, in and out of the real controls. The
// code page of Windows here cannot spell them: through an ANSI window or an
// A call they would come back as question marks or look-alike letters.
const char kOtherScripts[] = "aźb Тест 測試 📍";
const wchar_t kOtherScriptsWide[] = L"aźb Тест 測試 📍";

std::wstring WideTextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

TEST(Win32Text, DialogTextsInOtherScriptsComeBackUnchanged) {
    static std::wstring edit, caption, replaced, typed;
    static std::string readBack, typedBack, cut3, cut4;
    static bool unicodeWindows;
    Probe p{[](plat::WindowHandle dialog) {
        HWND window = ToWindow(dialog);
        HWND field = GetDlgItem(window, res::kNumberEdit);
        unicodeWindows = IsWindowUnicode(window) && IsWindowUnicode(field);

        plat::SetDialogItemText(dialog, res::kNumberEdit, kOtherScripts);
        edit = WideTextOf(field);
        char text[64];
        plat::GetDialogItemText(dialog, res::kNumberEdit, text, sizeof text);
        readBack = text;

        // Typed by the user, one character at a time.
        SetWindowTextW(field, L"");
        for (wchar_t c : std::wstring(L"aźb")) SendMessageW(field, WM_CHAR, c, 1);
        typed = WideTextOf(field);
        plat::GetDialogItemText(dialog, res::kNumberEdit, text, sizeof text);
        typedBack = text;
        // A buffer too small keeps whole characters only: "ź" is two bytes.
        plat::GetDialogItemText(dialog, res::kNumberEdit, text, 3);
        cut3 = text;
        plat::GetDialogItemText(dialog, res::kNumberEdit, text, 4);
        cut4 = text;

        plat::SetWindowCaption(dialog, "Сохранить 保存");
        caption = WideTextOf(window);
        // Bytes that are not UTF-8 show as replacement characters; the rest stays.
        plat::SetDialogItemText(dialog, res::kTotalPointsText, "ok \xff\xfe end \xe6\xb8");
        replaced = WideTextOf(GetDlgItem(window, res::kTotalPointsText));
        plat::EndDialog(dialog, 6);
    }};
    EXPECT_EQ(RunProbe(p), 6);
    EXPECT_TRUE(unicodeWindows);
    EXPECT_EQ(edit, kOtherScriptsWide);
    EXPECT_EQ(readBack, kOtherScripts);
    EXPECT_EQ(typed, L"aźb");
    EXPECT_EQ(typedBack, "aźb");
    EXPECT_EQ(cut3, "a");
    EXPECT_EQ(cut4, "aź");
    EXPECT_EQ(caption, L"Сохранить 保存");
    EXPECT_EQ(replaced.substr(0, 3), L"ok ");
    EXPECT_NE(replaced.find(L"\xFFFD"), std::wstring::npos);
    EXPECT_NE(replaced.find(L" end "), std::wstring::npos);
}

TEST(Win32Text, DescriptionsInOtherScriptsAreBuiltUnchanged) {
    const res::ControlTemplate controls[] = {
        {1, res::ControlKind::StaticText, "Точки 點", 4, 4, 80, 10, 0, 0},
        {2, res::ControlKind::PushButton, "Сохранить 保存", 4, 20, 60, 14, res::kStyleTabStop, 0},
    };
    const res::DialogTemplate description{999, "Тест 測試 📍", 100, 40, "Tahoma", 9, false, controls, 2};
    win32ui::DialogTemplateImage image(description);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), image.get(), nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WideTextOf(dialog), L"Тест 測試 📍");
    EXPECT_EQ(WideTextOf(GetDlgItem(dialog, 1)), L"Точки 點");
    EXPECT_EQ(WideTextOf(GetDlgItem(dialog, 2)), L"Сохранить 保存");
    DestroyWindow(dialog);
}

// A box that belongs to no window keeps the dialog behind it from taking
// input: no job button can be pressed while the box of a job is up.
TEST(Win32Ui, OwnerlessBoxDisablesTheCallingThreadsDialog) {
    static HWND boxDialog;
    static std::atomic<int> dialogEnabledDuringBox{-1};
    static int answer;
    Probe p{[](plat::WindowHandle dialog) {
        boxDialog = ToWindow(dialog);
        plat::ThreadHandle presser = plat::StartThread(
            [](void*) -> std::uint32_t {
                for (int i = 0; i < 500; ++i) {
                    if (HWND box = FindWindowA(nullptr, "vz box probe")) {
                        dialogEnabledDuringBox = IsWindowEnabled(boxDialog) ? 1 : 0;
                        PostMessageA(box, WM_COMMAND, IDOK, 0);
                        return 0;
                    }
                    Sleep(10);
                }
                return 1;
            },
            nullptr);
        answer = plat::ShowMessageBox(nullptr, "Is the dialog behind disabled?", "vz box probe",
                                      plat::kBoxOkCancel | plat::kBoxIconQuestion);
        plat::WaitForThread(presser, 5000);
        plat::CloseThread(presser);
        plat::EndDialog(dialog, 4);
    }};
    EXPECT_EQ(RunProbe(p, res::kMainDialog), 4);
    EXPECT_EQ(answer, plat::kAnswerOk);
    EXPECT_EQ(dialogEnabledDuringBox.load(), 0);
}

TEST(Win32FileDialogs, ExtensionOffsetIsTheDialogsOrTheTerminators) {
    struct Case {
        const char* path;
        std::uint16_t dialogOffset, expected;
    } cases[] = {
        {"C:\\points\\home.txt", 15, 15},
        {"C:\\points\\home", 0, 14},
        {"Z:\\a.b\\firmware.HEX", 16, 16},
    };
    for (const Case& c : cases) EXPECT_EQ(win32ui::ExtensionOffset(c.path, c.dialogOffset), c.expected) << c.path;
}

// The dialog counts UTF-16 units, the system bytes of UTF-8: the extension's
// offset moves with the letters before it, and a choice that does not fit
// the request's buffers once converted is refused.
TEST(Win32FileDialogs, ChoiceIsGivenInUtf8OrRefusedWhenItDoesNotFit) {
    struct Case {
        const wchar_t* path;
        const wchar_t* title;
        std::uint16_t dialogOffset;
        std::uint32_t pathSize, titleSize;
        bool fits;
        const char* expectedPath;
        std::uint16_t expectedOffset;
    } cases[] = {
        {L"C:\\Тест\\點.txt", L"點.txt", 10, 20, 8, true, "C:\\Тест\\點.txt", 16},
        {L"C:\\Тест\\點", L"點", 0, 20, 8, true, "C:\\Тест\\點", 15},
        {L"C:\\📍\\a.txt", L"a.txt", 8, 20, 8, true, "C:\\📍\\a.txt", 10},
        {L"C:\\Тест\\點.txt", L"點.txt", 10, 19, 8, false, "", 0},
        {L"C:\\Тест\\點.txt", L"點.txt", 10, 20, 7, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedPath);
        char path[32] = {};
        char title[32] = {};
        plat::FileDialogRequest request{nullptr, nullptr, nullptr, path, c.pathSize, title, c.titleSize, 999};
        ASSERT_EQ(win32ui::FileChoiceToRequest(c.path, c.title, c.dialogOffset, &request), c.fits);
        if (!c.fits) continue;
        EXPECT_STREQ(path, c.expectedPath);
        EXPECT_EQ(request.extensionOffset, c.expectedOffset);
        EXPECT_EQ(win32text::WideFromUtf8(title), c.title);
    }
}

// Paths past the old 260 units, which Windows gives where long paths are
// on: the seam's buffers hold them whole, in any script, with the
// extension's offset; only a path past what they hold is refused.
TEST(Win32FileDialogs, LongChoicesComeBackWholeOrAreRefused) {
    std::wstring folder = L"C:";
    for (int i = 0; i < 12; ++i) folder += L"\\Тест-點-" + std::wstring(40, L'д');
    struct Case {
        std::wstring path;
        bool fits;
    } cases[] = {
        {folder + L"\\точки.txt", true},
        // As long as Windows takes any path, in Latin letters: all but the
        // terminator's byte fits.
        {L"C:\\" + std::wstring(32767 - 3 - 4, L'a') + L".txt", true},
        {L"C:\\" + std::wstring(32768 - 3 - 4, L'a') + L".txt", false},
        // In a script of 3 bytes a letter, past what the buffers hold.
        {L"C:\\" + std::wstring(11000, L'點') + L".txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        std::vector<char> path(plat::kPathBufferSize), title(plat::kPathBufferSize);
        const std::wstring name = c.path.substr(c.path.rfind(L'\\') + 1);
        plat::FileDialogRequest request{nullptr, nullptr, nullptr, path.data(), plat::kPathBufferSize,
                                        title.data(), plat::kPathBufferSize, 0};
        const auto dialogOffset = static_cast<std::uint16_t>(c.path.size() - 3);
        ASSERT_EQ(win32ui::FileChoiceToRequest(c.path.c_str(), name.c_str(), dialogOffset, &request), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(win32text::WideFromUtf8(path.data()), c.path);
        EXPECT_STREQ(path.data() + request.extensionOffset, "txt");
        EXPECT_EQ(win32text::WideFromUtf8(title.data()), name);
    }
}

TEST(Win32FileDialogs, FilterIsConvertedPairByPair) {
    using namespace std::string_literals;
    EXPECT_EQ(win32ui::WideFilter("Точки 點 (*.txt)\0*.txt\0All\0*.*\0"),
              L"Точки 點 (*.txt)\0*.txt\0All\0*.*\0\0"s);
    EXPECT_EQ(win32ui::WideFilter(""), L"\0"s);
}

// The dialog window of this process that is open now: a message box or a
// common dialog, found without knowing its title.
HWND FindOwnDialogWindow() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t windowClass[16] = {};
            GetClassNameW(window, windowClass, 16);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
                std::wcscmp(windowClass, L"#32770") != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The box's title and text, read from its window in UTF-16: both as the
// system gave them.
TEST(Win32Text, MessageBoxShowsTextAndTitleInOtherScripts) {
    static std::wstring shownTitle, shownText;
    plat::ThreadHandle reader = plat::StartThread(
        [](void*) -> std::uint32_t {
            for (int i = 0; i < 500; ++i) {
                if (HWND box = FindOwnDialogWindow()) {
                    shownTitle = WideTextOf(box);
                    EnumChildWindows(
                        box,
                        [](HWND child, LPARAM) -> BOOL {
                            std::wstring text = WideTextOf(child);
                            if (text.size() > shownText.size()) shownText = text;
                            return TRUE;
                        },
                        0);
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    return 0;
                }
                Sleep(10);
            }
            return 1;
        },
        nullptr);
    ASSERT_NE(reader, nullptr);
    int answer = plat::ShowMessageBox(nullptr, "Error creating file.\nC:\\Тест 測試\\aźb.txt: 📍", "Ошибка 錯誤",
                                      plat::kBoxIconExclamation);
    EXPECT_EQ(plat::WaitForThread(reader, 5000), 0u);
    plat::CloseThread(reader);
    EXPECT_EQ(answer, plat::kAnswerOk);
    EXPECT_EQ(shownTitle, L"Ошибка 錯誤");
    EXPECT_EQ(shownText, L"Error creating file.\nC:\\Тест 測試\\aźb.txt: 📍");
}

// The real common dialogs, driven from another thread as a user would:
// a name typed into the file name box, then OK.
std::wstring typedName;

std::uint32_t TypeNameAndPressOk(void*) {
    for (int i = 0; i < 1000; ++i) {
        if (HWND dialog = FindOwnDialogWindow()) {
            HWND nameBox = GetDlgItem(dialog, cmb13);
            if (!nameBox) nameBox = GetDlgItem(dialog, edt1);
            if (nameBox) {
                SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typedName.c_str()));
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                return 0;
            }
        }
        Sleep(10);
    }
    return 1;
}

struct ChoiceCase {
    bool save;
    const wchar_t* typed;   // in the folder
    const wchar_t* chosen;  // what the dialog gives
};
class Win32FileDialogChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Win32FileDialogChoice, PathInOtherScriptsComesBackInUtf8) {
    const ChoiceCase& c = GetParam();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (L"vz-dialog-" + std::to_wstring(GetCurrentProcessId())) / L"Тест 測試 📍";
    std::filesystem::create_directories(folder);
    const std::filesystem::path chosen = folder / c.chosen;
    // The open dialog takes only a file that is there.
    if (!c.save) std::ofstream(chosen, std::ios::binary) << "0102030405060708090A\n";
    typedName = (folder / c.typed).wstring();

    plat::ThreadHandle typist = plat::StartThread(TypeNameAndPressOk, nullptr);
    ASSERT_NE(typist, nullptr);
    char path[plat::kPathBufferSize] = {};
    char title[plat::kPathBufferSize] = {};
    plat::FileDialogRequest request{nullptr,      "Точки 點 (*.txt)\0*.txt\0", "txt", path, sizeof path,
                                    title,        sizeof title,                 0};
    bool chose = c.save ? plat::ShowSaveFileDialog(&request) : plat::ShowOpenFileDialog(&request);
    EXPECT_EQ(plat::WaitForThread(typist, 5000), 0u) << "no file name box found";
    plat::CloseThread(typist);

    ASSERT_TRUE(chose);
    const std::u8string expected = chosen.u8string();
    EXPECT_EQ(std::string(path), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(win32text::WideFromUtf8(title), c.chosen);
    EXPECT_STREQ(path + request.extensionOffset, "txt");
    if (!c.save) {
        // And the kernel opens it by that path.
        std::FILE* file = plat::OpenReadFile(path, plat::ReadMode::Text);
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::filesystem::remove_all(folder.parent_path());
}

// A name typed without extension gets the default one.
INSTANTIATE_TEST_SUITE_P(SaveAndOpen, Win32FileDialogChoice,
                         ::testing::Values(ChoiceCase{true, L"aźb", L"aźb.txt"},
                                           ChoiceCase{false, L"точки 點.txt", L"точки 點.txt"}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& param) {
                             return std::string(param.param.save ? "Save" : "Open");
                         });

// What the user sees in the real save dialog of "Save User Data As" (the
// point text file first, then the map formats) and in the open dialog of
// Write User Data (every point file, then each type, then any file); a type
// picked from the list gives its extension to a name typed without one, and
// the job writes the format of that extension.
struct TypeListSeen {
    std::vector<std::wstring> types;
    int selected = -1;
    int pick = 0;  // the list entry the user picks before OK
};
TypeListSeen typeList;

std::uint32_t ReadTypesPickAndPressOk(void*) {
    for (int i = 0; i < 1000; ++i, Sleep(10)) {
        HWND dialog = FindOwnDialogWindow();
        HWND combo = dialog ? GetDlgItem(dialog, cmb1) : nullptr;
        HWND nameBox = dialog ? GetDlgItem(dialog, cmb13) : nullptr;
        if (!dialog || !combo) continue;
        if (!nameBox) nameBox = GetDlgItem(dialog, edt1);
        LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT item = 0; item < count; ++item) {
            std::wstring text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, item, 0)), L'\0');
            SendMessageW(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
            typeList.types.push_back(text);
        }
        typeList.selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
        // Picked as a click does it: the selection, then the dialog told of
        // the change and of the choice made.
        SendMessageW(combo, CB_SETCURSEL, typeList.pick, 0);
        for (int notice : {CBN_SELCHANGE, CBN_SELENDOK})
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, static_cast<WORD>(notice)), reinterpret_cast<LPARAM>(combo));
        SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typedName.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return 0;
    }
    return 1;
}

TEST(Win32FileDialogs, UserPointDialogsListThePointFileThenTheMapFormats) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"vz-types-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::vector<std::wstring> saveTypes{L"User Point File (*.txt)", L"GPX (*.gpx)", L"KML (*.kml)",
                                              L"KMZ (*.kmz)", L"GeoJSON (*.geojson)", L"CSV (*.csv)", L"POI CSV (*.csv)",
                                              L"OV2 (*.ov2)"};
    // Write User Data starts on every file it reads; "All files" comes last.
    const std::vector<std::wstring> openTypes{L"All point files (*.txt;*.gpx;*.kml;*.kmz;*.geojson;*.json;*.csv;*.ov2)",
                                              L"User Point File (*.txt)",
                                              L"GPX (*.gpx)",
                                              L"KML (*.kml)",
                                              L"KMZ (*.kmz)",
                                              L"GeoJSON (*.geojson;*.json)",
                                              L"CSV (*.csv)",
                                              L"OV2 (*.ov2)",
                                              L"All files (*.*)"};
    struct Case {
        bool save;
        int pick;
        const wchar_t* typed;
        const char* extension;
    } cases[] = {
        {true, 0, L"trip", "txt"},  // the default type, as before the map formats
        {true, 1, L"trip", "gpx"},
        {true, 3, L"trip", "kmz"},
        {true, 5, L"trip", "csv"},
        {false, 3, L"trip.kml", "kml"},
    };
    std::ofstream(folder / L"trip.kml") << "<kml/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.save ? "save" : "open") << " picking " << c.pick);
        typeList = TypeListSeen{};
        typeList.pick = c.pick;
        typedName = (folder / c.typed).wstring();
        plat::ThreadHandle user = plat::StartThread(ReadTypesPickAndPressOk, nullptr);
        ASSERT_NE(user, nullptr);
        char path[plat::kPathBufferSize] = {};
        char title[plat::kPathBufferSize] = {};
        plat::FileDialogRequest request{nullptr, c.save ? vz::kUserPointSaveFilter : vz::kUserPointOpenFilter,
                                        c.save ? "txt" : nullptr, path, sizeof path, title, sizeof title, 0};
        bool chose = c.save ? plat::ShowSaveFileDialog(&request) : plat::ShowOpenFileDialog(&request);
        EXPECT_EQ(plat::WaitForThread(user, 5000), 0u) << "no file type list found";
        plat::CloseThread(user);

        EXPECT_EQ(typeList.types, c.save ? saveTypes : openTypes);
        EXPECT_EQ(typeList.selected, 0) << "the dialog starts on another type";
        ASSERT_TRUE(chose);
        EXPECT_STREQ(path + request.extensionOffset, c.extension) << path;
    }
    std::filesystem::remove_all(folder);
}

// The names the open dialog lists in its folder view, once there are count
// of them; empty when the view does not show that many in time.
std::vector<std::wstring> ListedNames(HWND dialog, LRESULT count) {
    HWND view = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(child, name, 32);
            if (std::wcscmp(name, L"SysListView32") != 0) return TRUE;
            *reinterpret_cast<HWND*>(param) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&view));
    std::vector<std::wstring> names;
    for (int i = 0; view && i < 500 && SendMessageW(view, LVM_GETITEMCOUNT, 0, 0) != count; ++i) Sleep(10);
    if (!view || SendMessageW(view, LVM_GETITEMCOUNT, 0, 0) != count) return names;
    for (LRESULT item = 0; item < count; ++item) {
        wchar_t text[MAX_PATH] = {};
        LVITEMW row{};
        row.iSubItem = 0;
        row.pszText = text;
        row.cchTextMax = MAX_PATH;
        SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
        names.push_back(text);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Write User Data's open dialog shows every file it can read at once, a
// map file among them, and any file under "All files".
TEST(Win32FileDialogs, OpenDialogListsEveryPointFileFirstAndAnyFileLast) {
    static std::vector<std::wstring> first, last;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"vz-listed-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::vector<std::wstring> pointFiles{L"a.txt", L"b.gpx", L"c.kml", L"d.geojson", L"e.json", L"f.csv"};
    for (const std::wstring& name : pointFiles) std::ofstream(folder / name) << "x";
    std::ofstream(folder / L"g.doc") << "x";

    plat::ThreadHandle user = plat::StartThread(
        [](void*) -> std::uint32_t {
            HWND dialog = nullptr;
            for (int i = 0; i < 1000 && !(dialog && GetDlgItem(dialog, cmb1)); ++i, Sleep(10))
                dialog = FindOwnDialogWindow();
            if (!dialog) return 1;
            first = ListedNames(dialog, 6);
            HWND combo = GetDlgItem(dialog, cmb1);
            SendMessageW(combo, CB_SETCURSEL, SendMessageW(combo, CB_GETCOUNT, 0, 0) - 1, 0);
            for (int notice : {CBN_SELCHANGE, CBN_SELENDOK})
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, static_cast<WORD>(notice)),
                             reinterpret_cast<LPARAM>(combo));
            last = ListedNames(dialog, 7);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        },
        nullptr);
    ASSERT_NE(user, nullptr);
    char path[plat::kPathBufferSize] = {};
    const std::u8string start = (folder / L"a.txt").u8string();
    std::copy(start.begin(), start.end(), path);
    plat::FileDialogRequest request{nullptr, vz::kUserPointOpenFilter, nullptr, path, sizeof path, nullptr, 0, 0};
    EXPECT_FALSE(plat::ShowOpenFileDialog(&request));
    EXPECT_EQ(plat::WaitForThread(user, 15000), 0u) << "no open dialog";
    plat::CloseThread(user);

    EXPECT_EQ(first, pointFiles);
    std::vector<std::wstring> everything = pointFiles;
    everything.push_back(L"g.doc");
    EXPECT_EQ(last, everything);
    std::filesystem::remove_all(folder);
}

}  // namespace
