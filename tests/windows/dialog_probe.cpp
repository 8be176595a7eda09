// Tells what a dialog of another program shows: for each control id given,
// whether it is enabled and its text. The GUI tests ask it about the
// programs they drive. Exit code 1 when no window has the caption.
//
//   dialog_probe.exe "<window caption>" <id>...
//   prints where its client area is on the screen, where the keyboard focus
//   is (a control's id, 0 for the dialog itself, -1 elsewhere), then one
//   line per id:
//   client <TAB> <x> <TAB> <y> <TAB> <width> <TAB> <height>
//   focus <TAB> <id>
//   <id> <TAB> enabled|disabled|missing <TAB> <text>
//
//   dialog_probe.exe --type "<window caption>" "<text>"
//   puts the text into the control that has the focus in that window, as
//   if typed: for names that a keyboard driven from X cannot type.
//
// Captions, texts and what it prints are UTF-8 (in UTF-16 between it and
// the other program), so letters of any script come through unchanged.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size - 1));
    return narrow;
}

HWND FindDialog(const wchar_t* caption) {
    HWND dialog = FindWindowW(nullptr, caption);
    if (!dialog) std::fprintf(stderr, "no window captioned \"%s\"\n", Utf8(caption).c_str());
    return dialog;
}

int Type(const wchar_t* caption, const wchar_t* text) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return 1;
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) || !thread.hwndFocus) {
        std::fprintf(stderr, "no control has the focus\n");
        return 1;
    }
    SendMessageW(thread.hwndFocus, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return 0;
}

int Probe(const wchar_t* caption, int count, wchar_t** ids) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return 1;
    RECT client{};
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    std::printf("client\t%ld\t%ld\t%ld\t%ld\n", origin.x, origin.y, client.right, client.bottom);
    // The focus of another program's thread, as that thread knows it.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    int focus = -1;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread)) {
        if (thread.hwndFocus == dialog)
            focus = 0;
        else if (thread.hwndFocus && GetParent(thread.hwndFocus) == dialog)
            focus = GetDlgCtrlID(thread.hwndFocus);
    }
    std::printf("focus\t%d\n", focus);
    for (int i = 0; i < count; ++i) {
        int id = static_cast<int>(std::wcstol(ids[i], nullptr, 10));
        HWND control = GetDlgItem(dialog, id);
        wchar_t text[512] = {};
        // WM_GETTEXT itself: GetWindowText does not ask another process's controls.
        if (control) SendMessageW(control, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
        const char* state = !control ? "missing" : IsWindowEnabled(control) ? "enabled" : "disabled";
        std::printf("%d\t%s\t%s\n", id, state, Utf8(text).c_str());
    }
    return 0;
}

}  // namespace

// Opens the list of a combo box of the dialog (a file dialog's types), or
// cancels the dialog, as a user's click would: xdotool's keys do not reach Wine.
int Send(const wchar_t* caption, const wchar_t* what, const wchar_t* id) {
    HWND dialog = FindDialog(caption);
    if (!dialog) return 1;
    if (std::wcscmp(what, L"--cancel") == 0) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    HWND combo = GetDlgItem(dialog, static_cast<int>(std::wcstol(id, nullptr, 10)));
    if (!combo) return 1;
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    return 0;
}

int main() {
    // The command line in UTF-16: main's own arguments are in the code page.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 4 && std::wcscmp(argv[1], L"--type") == 0) return Type(argv[2], argv[3]);
    if (argv && argc == 4 && std::wcscmp(argv[1], L"--dropdown") == 0) return Send(argv[2], argv[1], argv[3]);
    if (argv && argc == 3 && std::wcscmp(argv[1], L"--cancel") == 0) return Send(argv[2], argv[1], L"0");
    if (!argv || argc < 2 || std::wcscmp(argv[1], L"--type") == 0) {
        std::fprintf(stderr,
                     "usage: dialog_probe \"<window caption>\" <control id>...\n"
                     "       dialog_probe --type \"<window caption>\" \"<text>\"\n"
                     "       dialog_probe --dropdown \"<window caption>\" <combo box id>\n"
                     "       dialog_probe --cancel \"<window caption>\"\n");
        return 2;
    }
    return Probe(argv[1], argc - 2, argv + 2);
}
