// "Copy details" on Win32, under Wine: the program's item at the end of the
// window's system menu, after a line; choosing it reaches the dialog
// procedure as its command; and the text on the clipboard as Windows'
// programs read it.
#include <gtest/gtest.h>

#include <windows.h>
#undef CreateEvent

#include <cstdint>
#include <string>

#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace {

// The test expects this exact value back although 0x3 is added when the pick is sent, so its low
// four bits are left clear.
constexpr std::uintptr_t kCommand = 0x0010;
// Posted from WM_INITDIALOG so that the menu is read and picked only once the dialog's message
// loop runs.
constexpr std::uint32_t kChoose = plat::kMsgUser + 11;
// Timer id: after 10000 ms without the command, the dialog ends with -2.
constexpr UINT_PTR kGiveUp = 77;

HWND ToWindow(plat::WindowHandle window) { return reinterpret_cast<HWND>(window); }

// Filled in by MenuProc and checked by the first test; global because the dialog procedure takes
// no pointer to it, so the test resets it before each run.
struct Seen {
    std::wstring lastItem;
    bool lineBefore = false;
    std::uintptr_t command = 0;
} seen;

// Ends the dialog with 1 when the system command arrives, -1 when the menu is too short, and -2 on
// the timer.
std::intptr_t MenuProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    HWND window = ToWindow(dialog);
    switch (message) {
        case plat::kMsgInitDialog:
            plat::AddSystemMenuItem(dialog, kCommand, "Copy &details");
            SetTimer(window, kGiveUp, 10000, nullptr);
            plat::PostDialogMessage(dialog, kChoose, 0, 0);
            return true;
        case kChoose: {
            HMENU menu = GetSystemMenu(window, FALSE);
            const int count = GetMenuItemCount(menu);
            // The item and a separator line before it need at least two positions.
            if (count < 2) {
                plat::EndDialog(dialog, -1);
                return true;
            }
            wchar_t text[64] = {};
            // Position count - 1 is the last item and count - 2 the one before it, which should be
            // the line.
            GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
            seen.lastItem = text;
            seen.lineBefore = (GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR) != 0;
            // What Windows sends when the user picks the item; the low four bits are its own.
            SendMessageW(window, WM_SYSCOMMAND, GetMenuItemID(menu, count - 1) | 0x3, 0);
            return true;
        }
        case plat::kMsgSysCommand:
            // Recorded as the platform layer passes it on; the test needs the added low bits gone.
            seen.command = wParam;
            plat::EndDialog(dialog, 1);
            return true;
        case WM_TIMER:
            if (wParam == kGiveUp) plat::EndDialog(dialog, -2);
            return true;
        default: return false;
    }
}

TEST(Win32CopyDetails, TheItemEndsTheSystemMenuAndSendsItsCommand) {
    plat::RegisterControlClasses();
    seen = Seen{};
    const std::intptr_t result = plat::RunModalDialog(reinterpret_cast<plat::InstanceHandle>(GetModuleHandleA(nullptr)),
                                                      res::kMainDialog, nullptr, MenuProc, 0);
    ASSERT_EQ(result, 1) << "-1: no item in the menu; -2: the command never came";
    EXPECT_EQ(seen.lastItem, L"Copy &details");
    EXPECT_TRUE(seen.lineBefore);
    EXPECT_EQ(seen.command, kCommand);
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(the clipboard could not be opened)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // An empty text means nothing in CF_UNICODETEXT; a failed open returns a marker text, so
        // either shows as a mismatch.
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

TEST(Win32CopyDetails, TextGoesOnTheClipboardInUtf16WithWindowsLineEnds) {
    // Bare "\n" must become "\r\n", while the "\r\n" already there stays one line end, not
    // "\r\r\n".
    ASSERT_TRUE(plat::CopyToClipboard(nullptr, "vuzuzod-toolbox\nBox \"Error\": Tést \xd0\x96\r\nend\n"));
    EXPECT_EQ(ClipboardText(), L"vuzuzod-toolbox\r\nBox \"Error\": T\u00e9st \u0416\r\nend\r\n");
    // Another copy replaces it whole.
    ASSERT_TRUE(plat::CopyToClipboard(nullptr, "second"));
    EXPECT_EQ(ClipboardText(), L"second");
}

}  // namespace
