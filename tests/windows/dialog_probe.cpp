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
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_probe \"<window caption>\" <control id>...\n");
        return 2;
    }
    HWND dialog = FindWindowA(nullptr, argv[1]);
    if (!dialog) {
        std::fprintf(stderr, "no window captioned \"%s\"\n", argv[1]);
        return 1;
    }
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
    for (int i = 2; i < argc; ++i) {
        int id = std::atoi(argv[i]);
        HWND control = GetDlgItem(dialog, id);
        char text[512] = {};
        // WM_GETTEXT itself: GetWindowText does not ask another process's controls.
        if (control) SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        const char* state = !control ? "missing" : IsWindowEnabled(control) ? "enabled" : "disabled";
        std::printf("%d\t%s\t%s\n", id, state, text);
    }
    return 0;
}
