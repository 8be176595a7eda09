/*
 * Records, per dialog handle under focusMutex, whether SetDialogFocus placed the focus and whether
 * it left the focus on the dialog itself. TakeFocusPlacedAtStart reads and clears the first,
 * KeepsFocusOnItself reads the second, and ForgetFocus drops the record.
 */
#include "platform/win32/dialog_focus.h"

#include <map>
#include <mutex>

#include "platform/ui.h"

namespace win32ui {

namespace {

struct Focus {
    bool placedAtStart = false;
    bool onItself = false;
};

std::mutex focusMutex;
std::map<HWND, Focus> focuses;

}  // namespace

bool TakeFocusPlacedAtStart(HWND dialog) {
    std::lock_guard hold(focusMutex);
    auto it = focuses.find(dialog);
    if (it == focuses.end()) return false;
    bool placed = it->second.placedAtStart;
    it->second.placedAtStart = false;
    return placed;
}

bool KeepsFocusOnItself(HWND dialog) {
    std::lock_guard hold(focusMutex);
    auto it = focuses.find(dialog);
    return it != focuses.end() && it->second.onItself;
}

void ForgetFocus(HWND dialog) {
    std::lock_guard hold(focusMutex);
    focuses.erase(dialog);
}

}  // namespace win32ui

namespace plat {

bool IsDialogItemEnabled(WindowHandle dialog, int id) {
    HWND item = GetDlgItem(reinterpret_cast<HWND>(dialog), id);
    return item && IsWindowEnabled(item);
}

void SetDialogFocus(WindowHandle dialog, int id) {
    auto window = reinterpret_cast<HWND>(dialog);
    if (!IsWindow(window)) return;
    HWND item = id ? GetDlgItem(window, id) : nullptr;
    const bool onItem = item && IsWindowEnabled(item);
    {
        std::lock_guard hold(win32ui::focusMutex);
        // The record is written, and the lock released, before the focus moves, so a WM_SETFOCUS
        // handled during the call can read it. An id of 0 or a disabled control leaves onItself
        // true.
        win32ui::focuses[window] = win32ui::Focus{true, !onItem};
    }
    // As the dialog moves the focus itself: an edit's text is selected.
    if (onItem)
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
    else
        SetFocus(window);
}

}  // namespace plat
