// How the Win32 dialogs look and read: the themed common controls of
// version 6, the system's dialog font, texts whole in their controls, and
// what a screen reader and the keyboard find: each control's name through
// the window order, the Tab order and the access keys. Run at the display's
// resolution under Wine, and once more in a program of their own at 144 DPI
// (Windows' 150 %), with the status line's test.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "platform/translation.h"
#include "platform/ui.h"
#include "platform/win32/dialog_builder.h"
#include "platform/win32/wide_text.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace {

plat::InstanceHandle Instance() { return reinterpret_cast<plat::InstanceHandle>(GetModuleHandleW(nullptr)); }

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }

bool IsButtonClass(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"Button") == 0; }
bool IsStaticClass(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"Static") == 0; }
bool IsGroupBox(HWND window) { return IsButtonClass(window) && (StyleOf(window) & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsPushButton(HWND window) { return IsButtonClass(window) && !IsGroupBox(window); }
bool IsPicture(HWND window) { return IsStaticClass(window) && (StyleOf(window) & SS_TYPEMASK) == SS_BITMAP; }
bool IsText(HWND window) { return IsStaticClass(window) && !IsPicture(window); }
bool ShowsPrefix(HWND window) { return !(IsText(window) && (StyleOf(window) & SS_NOPREFIX)); }

// A text as it is shown: "&&" is one "&", a single "&" marks the access key.
struct Shown {
    std::wstring text;
    wchar_t key = 0;
    int keys = 0;
};

Shown ShownText(const std::wstring& raw, bool prefix) {
    Shown shown;
    if (!prefix) {
        shown.text = raw;
        return shown;
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'&' && i + 1 < raw.size()) {
            ++i;
            if (raw[i] != L'&') {
                shown.key = static_cast<wchar_t>(std::towupper(raw[i]));
                ++shown.keys;
            }
        }
        shown.text += raw[i];
    }
    return shown;
}

// The name a screen reader gives a control, as Windows' own accessibility
// does for the standard controls: a button, a frame and a text by their own
// text; a picture by its window text; a control that shows no text of its
// own (a field, a bar) by the text of the static just before it in the
// window order.
std::wstring AccessibleName(HWND control) {
    if (IsButtonClass(control) || IsText(control) || IsPicture(control))
        return ShownText(TextOf(control), ShowsPrefix(control)).text;
    HWND before = GetWindow(control, GW_HWNDPREV);
    if (!before || !IsText(before)) return L"";
    return ShownText(TextOf(before), ShowsPrefix(before)).text;
}

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog built as the program builds it, with its pictures named.
HWND OpenDialog(int templateId) {
    plat::RegisterControlClasses();
    const res::DialogTemplate* description = res::FindDialogTemplate(templateId);
    if (!description) return nullptr;
    win32ui::DialogTemplateImage image(*description);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), image.get(), nullptr, QuietProc, 0);
    if (dialog) win32ui::NameImages(dialog, *description);
    return dialog;
}

std::vector<HWND> ChildrenInWindowOrder(HWND dialog) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

UINT DpiOf(HWND window) {
    using DpiFn = UINT(WINAPI*)(HWND);
    auto forWindow = reinterpret_cast<DpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (forWindow) return forWindow(window);
    HDC screen = GetDC(nullptr);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return dpi;
}

// --- the language -----------------------------------------------------------

// The runs in another language (VUZUZOD_LANGUAGE, as the owner sets it)
// check the look in it; a program built without that language's catalog
// has nothing to show in it, and says so.
#define SKIP_WITHOUT_ASKED_CATALOG()                                                                      \
    do {                                                                                                  \
        plat::SelectLanguage(nullptr);                                                                    \
        const char* asked = std::getenv("VUZUZOD_LANGUAGE");                                              \
        if (asked && *asked && std::string(plat::LanguageCode()) != asked)                                \
            GTEST_SKIP() << "this program has no catalog for \"" << asked << "\" (it shows "               \
                         << plat::LanguageCode() << ")";                                                  \
    } while (false)

bool InPseudoLanguage() { return std::string(plat::LanguageCode()) == "pseudo"; }

// The texts of the dialogs' own description, as the dialogs show them in
// the language asked: translated (in the pseudo-language, each marked).
TEST(Win32Look, DescribedTextsAreInTheLanguageAsked) {
    SKIP_WITHOUT_ASKED_CATALOG();
    if (std::string(plat::LanguageCode()) == "en") GTEST_SKIP() << "only in the runs in another language";
    for (int id : {res::kMainDialog, res::kSaveUserDataDialog}) {
        const res::DialogTemplate& description = *res::FindDialogTemplate(id);
        HWND dialog = OpenDialog(id);
        ASSERT_NE(dialog, nullptr);
        std::vector<std::wstring> shown{TextOf(dialog)};
        EXPECT_NE(shown.front(), win32text::WideFromUtf8(description.caption)) << "the caption is in English";
        std::vector<HWND> children = ChildrenInWindowOrder(dialog);
        ASSERT_EQ(children.size(), static_cast<std::size_t>(description.controlCount));
        for (int i = 0; i < description.controlCount; ++i) {
            const res::ControlTemplate& control = description.controls[i];
            // Texts that the program sets are its jobs' to translate.
            if (!control.text || !control.text[0] || (control.kind == res::ControlKind::StaticText && control.id >= 0))
                continue;
            shown.push_back(TextOf(children[static_cast<std::size_t>(i)]));
        }
        DestroyWindow(dialog);
        if (!InPseudoLanguage()) continue;
        for (const std::wstring& text : shown)
            EXPECT_NE(text.find(L'\u27EA'), std::wstring::npos)
                << win32text::Utf8FromWide(text.c_str(), static_cast<int>(text.size())) << " escaped the catalog";
    }
}

// --- the look ---------------------------------------------------------------

// The programs ask for the common controls of version 6 in their manifest:
// buttons, frames and bars drawn in the system's visual style.
TEST(Win32Look, DialogsUseTheCommonControlsOfVersion6) {
    HWND dialog = OpenDialog(res::kMainDialog);
    ASSERT_NE(dialog, nullptr);
    // Buttons are the common controls' own only from version 6 on: before,
    // the window manager's built-in ones draw them.
    HWND exitButton = GetDlgItem(dialog, res::kExitButton);
    HMODULE owner = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(GetClassLongPtrW(exitButton, GCLP_WNDPROC)), &owner));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(owner, path, MAX_PATH);
    std::wstring module = path;
    for (wchar_t& c : module) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_TRUE(module.ends_with(L"\\comctl32.dll"))
        << "buttons drawn by " << win32text::Utf8FromWide(path, static_cast<int>(module.size()));
    // Only a button of version 6 knows its ideal size.
    SIZE ideal{};
    EXPECT_TRUE(SendDlgItemMessageW(dialog, res::kExitButton, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
    DestroyWindow(dialog);
}

// The dialogs are laid out in the system's message font (Segoe UI 9 on
// Windows 10 and 11), as the system's own dialogs are.
TEST(Win32Look, DialogsUseTheSystemsDialogFont) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    for (int id : {res::kMainDialog, res::kSaveUserDataDialog}) {
        SCOPED_TRACE(id);
        HWND dialog = OpenDialog(id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(StyleOf(dialog) & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, metrics.lfMessageFont.lfFaceName);
        EXPECT_EQ(win32ui::SystemDialogFont(*res::FindDialogTemplate(id)).face, metrics.lfMessageFont.lfFaceName);
        DestroyWindow(dialog);
    }
}

// The longest texts each control of the program's may show, by their
// English keys, with the widest numbers they take: shown in the language
// asked, as the program shows them.
struct ProgramText {
    int controlId;
    const char* key;
    int numbers[6];
};
const ProgramText kProgramTexts[] = {
    {res::kLinkText, "KORVANTE is unlinked", {}},
    {res::kLinkText, "KORVANTE is linked", {}},
    {res::kLinkText, "Unplug the VUZUZOD and plug it in again", {}},
    {res::kModeText, "USER DATA MODE", {}},
    {res::kModeText, "UPGRADE MODE", {}},
    {res::kModeText, "MODE NOT READ", {}},
    {res::kModeText, "UNKNOWN MODE (code %d)", {255}},
    {res::kPointGaugeText, "%d of %d user points", {819, 819}},
    {res::kSectorText, "SECTOR %d/%d", {7, 7}},
    {res::kSectorText, "Sector %d of %d sent", {7, 7}},
    {res::kSectorText, "ALL DONE !!", {}},
    {res::kVersionText, "System Data Version : %d/%d/%d - %d:%d:%d", {31, 12, 2099, 23, 59, 59}},
    {res::kVersionText, "Software Version : %d.%d", {15, 15}},
    {res::kTotalPointsText, "Total User Points : %d", {819}},
};

std::vector<std::wstring> ProgramTextsOf(int controlId) {
    std::vector<std::wstring> texts;
    for (const ProgramText& text : kProgramTexts) {
        if (text.controlId != controlId) continue;
        const int* n = text.numbers;
        char shown[512];
        std::snprintf(shown, sizeof shown, plat::Tr(text.key), n[0], n[1], n[2], n[3], n[4], n[5]);
        texts.push_back(win32text::WideFromUtf8(shown));
    }
    return texts;
}

// Every text is whole in its control: a button's with room for its edges
// and focus frame, a frame's label beside its corner, a static's on as many
// lines as the control is high. (The status line shortens its own texts; its
// test is in win32_ui_test.cpp.)
TEST(Win32Look, EveryTextFitsItsControl) {
    SKIP_WITHOUT_ASKED_CATALOG();
    for (int id : {res::kMainDialog, res::kSaveUserDataDialog}) {
        HWND dialog = OpenDialog(id);
        ASSERT_NE(dialog, nullptr);
        const int dpi = static_cast<int>(DpiOf(dialog));
        for (HWND control : ChildrenInWindowOrder(dialog)) {
            const int controlId = GetDlgCtrlID(control);
            if (controlId == res::kStatusText || IsPicture(control)) continue;
            if (!IsButtonClass(control) && !IsText(control)) continue;
            std::vector<std::wstring> texts{TextOf(control)};
            for (std::wstring& text : ProgramTextsOf(controlId)) texts.push_back(std::move(text));
            RECT client{};
            GetClientRect(control, &client);
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
            for (const std::wstring& text : texts) {
                if (text.empty()) continue;
                SCOPED_TRACE(win32text::Utf8FromWide(text.c_str(), static_cast<int>(text.size())) + " at " +
                             std::to_string(dpi) + " DPI");
                UINT flags = DT_CALCRECT | (ShowsPrefix(control) ? 0 : DT_NOPREFIX);
                int room = client.right;
                if (IsPushButton(control)) room -= 2 * MulDiv(6, dpi, 96);
                if (IsGroupBox(control)) room -= 2 * MulDiv(9, dpi, 96);
                RECT needed{0, 0, room, 0};
                if (IsText(control)) {
                    DrawTextW(dc, text.c_str(), -1, &needed, flags | DT_WORDBREAK);
                    EXPECT_LE(needed.bottom, client.bottom) << "more lines than the control has";
                } else {
                    DrawTextW(dc, text.c_str(), -1, &needed, flags | DT_SINGLELINE);
                }
                EXPECT_LE(needed.right, room) << "control " << controlId;
            }
            SelectObject(dc, old);
            ReleaseDC(control, dc);
        }
        DestroyWindow(dialog);
    }
}

// No control covers another, but a frame its buttons: the logo keeps its
// own size in pixels, the texts grow with the font.
TEST(Win32Look, NoControlCoversAnother) {
    SKIP_WITHOUT_ASKED_CATALOG();
    for (int id : {res::kMainDialog, res::kSaveUserDataDialog}) {
        HWND dialog = OpenDialog(id);
        ASSERT_NE(dialog, nullptr);
        std::vector<std::pair<HWND, RECT>> placed;
        for (HWND control : ChildrenInWindowOrder(dialog)) {
            if (IsGroupBox(control)) continue;
            RECT rect{};
            GetWindowRect(control, &rect);
            for (const auto& [other, otherRect] : placed) {
                RECT both{};
                EXPECT_FALSE(IntersectRect(&both, &rect, &otherRect))
                    << "controls " << GetDlgCtrlID(other) << " \"" << win32text::Utf8FromWide(TextOf(other).c_str())
                    << "\" and " << GetDlgCtrlID(control) << " \""
                    << win32text::Utf8FromWide(TextOf(control).c_str()) << "\" at " << DpiOf(dialog) << " DPI";
            }
            placed.emplace_back(control, rect);
        }
        DestroyWindow(dialog);
    }
}

// --- what a screen reader and the keyboard find ------------------------------

struct ReadingCase {
    int templateId;
    // The names of the controls in the window order, as a screen reader reads them.
    std::vector<std::wstring> names;
    // The Tab order, by control id, from the first tab stop.
    std::vector<int> tabOrder;
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << "dialog " << c.templateId; }

class Win32Reading : public ::testing::TestWithParam<ReadingCase> {};

// Through the window order, each control has its name: the progress bar
// "Progress" (not the sector caption next to it), the status line's label
// "Status" right before it, the logo its own; the field of dialog 116 is
// named by its label. Texts that the program sets are named by what they show.
TEST_P(Win32Reading, ControlsAreNamedThroughTheWindowOrder) {
    HWND dialog = OpenDialog(GetParam().templateId);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::wstring> names;
    for (HWND control : ChildrenInWindowOrder(dialog)) names.push_back(AccessibleName(control));
    EXPECT_EQ(names, GetParam().names);
    if (GetParam().templateId == res::kMainDialog) {
        HWND status = GetDlgItem(dialog, res::kStatusText);
        ASSERT_NE(GetWindow(status, GW_HWNDPREV), nullptr);
        EXPECT_EQ(TextOf(GetWindow(status, GW_HWNDPREV)), L"Status");
        EXPECT_EQ(GetDlgCtrlID(GetWindow(GetDlgItem(dialog, res::kPointGauge), GW_HWNDPREV)), res::kPointGaugeText);
    }
    DestroyWindow(dialog);
}

// Tab goes through the enabled buttons and the field in reading order:
// group by group, left to right, and EXIT last.
TEST_P(Win32Reading, TabOrderIsTheReadingOrder) {
    HWND dialog = OpenDialog(GetParam().templateId);
    ASSERT_NE(dialog, nullptr);
    std::vector<int> order;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND at = first; at && order.size() < 20; at = GetNextDlgTabItem(dialog, at, FALSE)) {
        order.push_back(GetDlgCtrlID(at));
        if (GetNextDlgTabItem(dialog, at, FALSE) == first) break;
    }
    EXPECT_EQ(order, GetParam().tabOrder);
    // Shift+Tab goes back the same way.
    std::vector<int> back;
    for (HWND at = GetNextDlgTabItem(dialog, first, TRUE); at && back.size() < order.size();
         at = GetNextDlgTabItem(dialog, at, TRUE))
        back.insert(back.begin(), GetDlgCtrlID(at));
    EXPECT_EQ(back, order);
    DestroyWindow(dialog);
}

// Every button, frame and label has one access key, and no two controls of
// a dialog share one; texts that the program sets show "&" as it is.
TEST_P(Win32Reading, EveryButtonAndLabelHasItsOwnAccessKey) {
    SKIP_WITHOUT_ASKED_CATALOG();
    HWND dialog = OpenDialog(GetParam().templateId);
    ASSERT_NE(dialog, nullptr);
    std::map<wchar_t, std::wstring> taken;
    for (HWND control : ChildrenInWindowOrder(dialog)) {
        const int id = GetDlgCtrlID(control);
        const Shown shown = ShownText(TextOf(control), ShowsPrefix(control));
        SCOPED_TRACE(win32text::Utf8FromWide(shown.text.c_str(), static_cast<int>(shown.text.size())));
        if (IsText(control) && id != 0xFFFF) {
            EXPECT_TRUE(StyleOf(control) & SS_NOPREFIX) << "a text the program sets";
            continue;
        }
        HWND next = GetWindow(control, GW_HWNDNEXT);
        // A label of a control that takes the keyboard: Alt and its key go there.
        const bool labelsAField = IsText(control) && next && (StyleOf(next) & WS_TABSTOP);
        if (!IsButtonClass(control) && !labelsAField) {
            EXPECT_EQ(shown.keys, 0) << "a key here would lead nowhere";
            continue;
        }
        EXPECT_EQ(shown.keys, 1);
        if (!shown.key) continue;
        EXPECT_TRUE(taken.emplace(shown.key, shown.text).second)
            << "key " << static_cast<char>(shown.key) << " also on "
            << win32text::Utf8FromWide(taken[shown.key].c_str(), static_cast<int>(taken[shown.key].size()));
    }
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(
    BothDialogs, Win32Reading,
    ::testing::Values(
        ReadingCase{res::kMainDialog,
                    {L"UPGRADE", L"Software/Language", L"System Data", L"USER DATA", L"Read User Data",
                     L"Write User Data", L"Erase All User Data", L"EXIT", L"", L"", L"", L"KORVANTE is unlinked",
                     L"", L"Status", L"", L"", L"Progress", L"Progress", L"", L"KORVANTE logo", L"www.korvante.example",
                     L"Why can't I see my VUZUZOD?"},
                    {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton, res::kWriteUserDataButton,
                     res::kEraseUserDataButton, res::kExitButton, res::kWhyUnlinkedButton}},
        ReadingCase{res::kSaveUserDataDialog,
                    {L"Total User Points", L"Number of Data", L"Number of Data", L"Save As", L"Cancel"},
                    {res::kNumberEdit, res::kSaveAsButton, res::kCancelButton}}));

// Alt and a label's key puts the keyboard in its field; Alt and a button's
// key presses the button.
struct KeyRun {
    int focusAfterLabelKey = -1;  // the id of the control with the focus
    int command = 0;
};
KeyRun keyRun;
constexpr UINT kPressKeys = WM_APP + 40;

std::intptr_t KeyProc(plat::WindowHandle handle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    HWND dialog = reinterpret_cast<HWND>(handle);
    switch (message) {
        case plat::kMsgInitDialog:
            SetTimer(dialog, 1, 5000, nullptr);
            PostMessageW(dialog, kPressKeys, 0, 0);
            return true;
        case kPressKeys: {
            // From Cancel, Alt+N, as the keyboard sends it: to the control with the focus.
            HWND cancel = GetDlgItem(dialog, res::kCancelButton);
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
            PostMessageW(cancel, WM_SYSCHAR, L'n', 1 << 29);
            PostMessageW(dialog, kPressKeys + 1, 0, 0);
            return true;
        }
        case kPressKeys + 1:
            keyRun.focusAfterLabelKey = GetFocus() ? GetDlgCtrlID(GetFocus()) : 0;
            PostMessageW(GetFocus(), WM_SYSCHAR, L'c', 1 << 29);
            return true;
        case WM_TIMER: plat::EndDialog(handle, -2); return true;
        case plat::kMsgCommand:
            if (HIWORD(wParam) != BN_CLICKED) return false;
            keyRun.command = static_cast<int>(wParam & 0xFFFF);
            plat::EndDialog(handle, 1);
            return true;
        default: return false;
    }
}

TEST(Win32Look, AccessKeysReachTheirControls) {
    keyRun = KeyRun{};
    EXPECT_EQ(plat::RunModalDialog(Instance(), res::kSaveUserDataDialog, nullptr, KeyProc, 0), 1);
    EXPECT_EQ(keyRun.focusAfterLabelKey, res::kNumberEdit);
    EXPECT_EQ(keyRun.command, res::kCancelButton);
}

// --- at 150 % ---------------------------------------------------------------

constexpr const char* kDpiVariable = "VZ_LOOK_DPI";

// Wine reads the resolution when a program starts, as Windows does when the
// user signs in: the tests above and the status line's run again in a
// program started with the resolution set to 144 DPI.
TEST(Win32Look, RunsAtTheResolutionAsked) {
    const char* asked = std::getenv(kDpiVariable);
    if (!asked) GTEST_SKIP() << "only in the run at another resolution";
    HWND dialog = OpenDialog(res::kMainDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(DpiOf(dialog), static_cast<UINT>(std::atoi(asked)));
    DestroyWindow(dialog);
}

class LogPixels {
public:
    explicit LogPixels(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof before_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~LogPixels() {
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_), sizeof before_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    DWORD before_ = 96;
    bool had_ = false;
};

TEST(Win32Look, LookAndStatusLineHoldAt150Percent) {
    if (std::getenv(kDpiVariable)) GTEST_SKIP() << "this is the run at another resolution";
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = std::wstring(L"\"") + self +
                           L"\" --gtest_brief=1 --gtest_filter=Win32Look.RunsAtTheResolutionAsked:Win32Look.EveryTextFitsItsControl:"
                           L"Win32Look.NoControlCoversAnother";
    // The status line's test measures the English dialog's line; the runs
    // in another language check the rest of the look at 144 DPI in that one.
    // Asked of the layer, not of VUZUZOD_LANGUAGE, which the layer itself
    // sets ("en" too) for the programs it starts: a child that skipped a
    // test would have the whole run counted as skipped.
    plat::SelectLanguage(nullptr);
    if (std::string(plat::LanguageCode()) == "en")
        command += L":Win32Ui.StatusLineShowsResultsWholeOrShortenedInTheMiddle";
    else
        command += L":Win32Look.DescribedTextsAreInTheLanguageAsked:"
                   L"BothDialogs/Win32Reading.EveryButtonAndLabelHasItsOwnAccessKey/*";
    SetEnvironmentVariableW(L"VZ_LOOK_DPI", L"144");
    DWORD code = 1;
    {
        LogPixels atOneHalf(144);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        const bool started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process);
        SetEnvironmentVariableW(L"VZ_LOOK_DPI", nullptr);
        ASSERT_TRUE(started) << GetLastError();
        // A bound, so that a fault is a failure and not a hang.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 90000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &code);
        if (code == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    EXPECT_EQ(code, 0u) << "the run at 144 DPI failed; its output is above";
}

}  // namespace
