#include "platform/win32/box_owner.h"

#include <cwchar>

namespace win32ui {

namespace {

struct OwnedSearch {
    HWND owner;
    DWORD process;
    HWND enabled = nullptr;   // the topmost that takes input
    HWND disabled = nullptr;  // else the topmost, which holds a dialog of its own
};

// Dialogs, message boxes and the common file dialogs are all of the
// dialog class; a window hidden by EndDialog is on its way out.
BOOL CALLBACK TakeOwnedDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<OwnedSearch*>(param);
    if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window)) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t windowClass[16] = {};
    GetClassNameW(window, windowClass, 16);
    if (process != search->process || std::wcscmp(windowClass, L"#32770") != 0) return TRUE;
    // Top-level windows come topmost first.
    if (IsWindowEnabled(window)) {
        search->enabled = window;
        return FALSE;
    }
    if (!search->disabled) search->disabled = window;
    return TRUE;
}

}  // namespace

HWND WindowOwnerIsIn(HWND owner) {
    if (!owner || !IsWindow(owner)) return owner;
    DWORD process = 0;
    GetWindowThreadProcessId(owner, &process);
    HWND inner = owner;
    // Nesting is shallow in practice; the bound guards against an owner loop.
    for (int depth = 0; depth < 16; ++depth) {
        OwnedSearch search{inner, process};
        EnumWindows(TakeOwnedDialog, reinterpret_cast<LPARAM>(&search));
        HWND next = search.enabled ? search.enabled : search.disabled;
        if (!next) break;
        inner = next;
    }
    return inner;
}

}  // namespace win32ui
