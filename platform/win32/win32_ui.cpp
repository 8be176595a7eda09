// The user interface on Win32 dialogs. The system's dialog procedures get
// Windows' own messages (the seam's values are Windows' values), through a
// small procedure that remembers which of them belongs to a dialog.
//
// Calls from another thread need nothing of ours to reach the dialog's
// thread: Windows carries messages sent to another thread's window over to
// that thread and waits for them. The one thing to take care of is that the
// dialog's thread keeps taking such messages while it waits for a thread.
//
// The dialogs are Unicode windows and every text goes in and out through
// the W calls: an ANSI window would hold only what the code page can spell.
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#undef CreateEvent

#include "platform/kernel.h"
#include "platform/shown_texts.h"
#include "platform/ui.h"
#include "platform/win32/box_owner.h"
#include "platform/win32/device_notifications.h"
#include "platform/win32/dialog_focus.h"
#include "platform/win32/dialog_images.h"
#include "platform/win32/dialog_builder.h"
#include "platform/win32/session_hold.h"
#include "platform/win32/system_dlls.h"
#include "platform/win32/whole_text_static.h"
#include "platform/win32/wide_text.h"
#include "resources/dialog_templates.h"

namespace {

static_assert(plat::kMsgInitDialog == WM_INITDIALOG && plat::kMsgCommand == WM_COMMAND &&
              plat::kMsgSysCommand == WM_SYSCOMMAND && plat::kMsgClose == WM_CLOSE &&
              plat::kMsgDeviceChange == WM_DEVICECHANGE && plat::kMsgUser == WM_USER);
static_assert(plat::kSysCommandClose == SC_CLOSE);
static_assert(plat::kMsgQueryEndSession == WM_QUERYENDSESSION && plat::kMsgEndSession == WM_ENDSESSION &&
              plat::kMsgPowerBroadcast == WM_POWERBROADCAST && plat::kPowerSuspend == PBT_APMSUSPEND);
static_assert(plat::kBoxOk == MB_OK && plat::kBoxOkCancel == MB_OKCANCEL && plat::kBoxIconStop == MB_ICONSTOP &&
              plat::kBoxIconQuestion == MB_ICONQUESTION && plat::kBoxIconExclamation == MB_ICONEXCLAMATION &&
              plat::kBoxIconInformation == MB_ICONINFORMATION && plat::kBoxDefaultCancel == MB_DEFBUTTON2);
static_assert(plat::kAnswerOk == IDOK && plat::kAnswerCancel == IDCANCEL);

HWND ToWindow(plat::WindowHandle window) { return reinterpret_cast<HWND>(window); }
plat::WindowHandle FromWindow(HWND window) { return reinterpret_cast<plat::WindowHandle>(window); }

// The dialogs that are open now, for NotifyDeviceChange.
std::mutex openDialogsMutex;
std::vector<HWND> openDialogs;

void RememberDialog(HWND dialog) {
    std::lock_guard hold(openDialogsMutex);
    openDialogs.push_back(dialog);
}

void ForgetDialog(HWND dialog) {
    std::lock_guard hold(openDialogsMutex);
    openDialogs.erase(std::remove(openDialogs.begin(), openDialogs.end(), dialog), openDialogs.end());
}

bool IsOpenDialog(HWND window) {
    std::lock_guard hold(openDialogsMutex);
    return std::find(openDialogs.begin(), openDialogs.end(), window) != openDialogs.end();
}

// A worker's text for a control of a dialog, set on the dialog's thread;
// lParam owns the text.
constexpr UINT kSetItemTextLater = WM_APP + 3;
// A worker's hold on the session (wParam 1, lParam the reason) or its
// release (wParam 0), made on the dialog's thread: the block reason belongs
// to the window's own thread, and the execution state to the thread that sets it.
constexpr UINT kHoldSession = WM_APP + 4;

// Windows lists the reason on its shutdown screen, and keeps the machine
// from sleeping while the state is set; a suspend the user asks for still
// comes, as WM_POWERBROADCAST.
std::mutex holdReasonsMutex;
std::map<HWND, std::wstring> holdReasons;

void HoldSessionOnThisThread(HWND window, const wchar_t* reason) {
    if (window) {
        ShutdownBlockReasonCreate(window, reason);
        std::lock_guard hold(holdReasonsMutex);
        holdReasons[window] = reason;
    }
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

void ReleaseSessionOnThisThread(HWND window) {
    if (window) {
        ShutdownBlockReasonDestroy(window);
        std::lock_guard hold(holdReasonsMutex);
        holdReasons.erase(window);
    }
    SetThreadExecutionState(ES_CONTINUOUS);
}

// A dialog procedure answers through DWLP_MSGRESULT.
INT_PTR AnswerDialogMessage(HWND window, LONG_PTR result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

struct DialogStart {
    plat::DialogProc proc;
    std::intptr_t param;
    HINSTANCE instance;
    const res::DialogTemplate* description;
};

INT_PTR CALLBACK DialogThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* start = reinterpret_cast<const DialogStart*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(start->proc));
        RememberDialog(window);
        win32ui::WatchHidInterfaces(window);
        win32ui::ScaleDialogImages(window, start->instance, *start->description);
        win32ui::ShowTextsWhole(window, *start->description);
        win32ui::NameImages(window, *start->description);
        INT_PTR result = start->proc(FromWindow(window), message, wParam, start->param);
        return win32ui::TakeFocusPlacedAtStart(window) ? FALSE : result;
    }
    auto proc = reinterpret_cast<plat::DialogProc>(GetWindowLongPtrA(window, DWLP_USER));
    if (!proc) return FALSE;  // messages before WM_INITDIALOG, such as WM_SETFONT
    switch (message) {
        case WM_DESTROY:
            ForgetDialog(window);
            win32ui::StopWatchingHidInterfaces(window);
            win32ui::ForgetFocus(window);
            win32ui::ReleaseDialogImages(window);
            // A hold outlives no dialog.
            if (!win32ui::SessionHoldReason(window).empty()) ReleaseSessionOnThisThread(window);
            break;
        // Windows lays the dialog out anew for its new monitor once this
        // message is handled; its pictures follow after that.
        case WM_DPICHANGED: PostMessageA(window, win32ui::kRescaleImages, LOWORD(wParam), 0); break;
        case win32ui::kRescaleImages: win32ui::RescaleDialogImages(window, static_cast<UINT>(wParam)); return TRUE;
        case WM_SETFOCUS:
            if (win32ui::KeepsFocusOnItself(window)) return TRUE;
            break;
        // The low four bits of a system command are Windows' own business.
        case WM_SYSCOMMAND: wParam &= 0xFFF0; break;
        case WM_DEVICECHANGE:
            if (win32ui::IsHidInterfaceChange(window, wParam, lParam)) win32ui::QueueDeviceChange(window);
            return FALSE;
        case kSetItemTextLater: {
            std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
            SetDlgItemTextW(window, static_cast<int>(wParam), text->c_str());
            return TRUE;
        }
        // Windows may not wait for a question here: the procedure decides
        // alone, and the block reason tells the user why.
        case WM_QUERYENDSESSION: {
            const bool keep = proc(FromWindow(window), WM_QUERYENDSESSION, 0, lParam) != 0;
            return AnswerDialogMessage(window, keep ? FALSE : TRUE);
        }
        case WM_ENDSESSION:
            proc(FromWindow(window), WM_ENDSESSION, wParam ? 1 : 0, lParam);
            return AnswerDialogMessage(window, 0);
        case WM_POWERBROADCAST:
            proc(FromWindow(window), WM_POWERBROADCAST, wParam, lParam);
            return AnswerDialogMessage(window, TRUE);
        case kHoldSession:
            if (wParam)
                HoldSessionOnThisThread(window, reinterpret_cast<const wchar_t*>(lParam));
            else
                ReleaseSessionOnThisThread(window);
            return TRUE;
        case win32ui::kQueuedDeviceChange:
            win32ui::TakeQueuedDeviceChange(window);
            return proc(FromWindow(window), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        default: break;
    }
    return proc(FromWindow(window), message, wParam, lParam);
}

bool OwnedByCallingThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

}  // namespace

namespace win32ui {

std::wstring SessionHoldReason(HWND dialog) {
    std::lock_guard hold(holdReasonsMutex);
    auto it = holdReasons.find(dialog);
    return it == holdReasons.end() ? std::wstring() : it->second;
}

}  // namespace win32ui

namespace plat {

IconHandle LoadAppIcon(InstanceHandle instance, int iconId) {
    auto module = reinterpret_cast<HINSTANCE>(instance);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(static_cast<WORD>(iconId)));
    win32ui::RememberIconSource(icon, module, iconId);
    return reinterpret_cast<IconHandle>(icon);
}

// The common controls are loaded from the system folder rather than
// imported, so that no COMCTL32.DLL beside the program is taken for them.
void RegisterControlClasses() {
    using InitControlsFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const HMODULE library = vz_win32::LoadSystemDll("comctl32.dll");
    if (!library) return;
    auto init = reinterpret_cast<InitControlsFn>(reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    if (init) init(&controls);
}

std::intptr_t RunModalDialog(InstanceHandle instance, int templateId, WindowHandle owner, DialogProc proc,
                             std::intptr_t param) {
    const res::DialogTemplate* description = res::FindDialogTemplate(templateId);
    if (!description || !proc) {
        ::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    win32ui::DialogTemplateImage image(*description);
    DialogStart start{proc, param, reinterpret_cast<HINSTANCE>(instance), description};
    return DialogBoxIndirectParamW(reinterpret_cast<HINSTANCE>(instance), image.get(), ToWindow(owner), DialogThunk,
                                   reinterpret_cast<LPARAM>(&start));
}

void EndDialog(WindowHandle dialog, std::intptr_t result) { ::EndDialog(ToWindow(dialog), result); }

WindowHandle GetDialogItem(WindowHandle dialog, int id) { return FromWindow(GetDlgItem(ToWindow(dialog), id)); }

// A worker's status and progress updates do not wait for the dialog's
// thread, as a sent message would: a report that waited for it could miss its
// frame on the bus. Notifications go in the order sent, before any message
// posted after them and before any later call that waits for an answer.
void SetDialogItemText(WindowHandle dialog, int id, const char* text) {
    TellShownControlText(dialog, id, text);
    HWND window = ToWindow(dialog);
    if (window && !OwnedByCallingThread(window) && IsOpenDialog(window)) {
        auto later = std::make_unique<std::wstring>(win32text::WideFromUtf8(text));
        // Refused only when the dialog has just closed: the text has nowhere to go.
        if (SendNotifyMessageW(window, kSetItemTextLater, static_cast<WPARAM>(id),
                               reinterpret_cast<LPARAM>(later.get())))
            later.release();  // the dialog's procedure owns it now
        return;
    }
    SetDlgItemTextW(window, id, win32text::WideFromUtf8(text).c_str());
}

// A text longer than the buffer keeps its first whole characters.
void GetDialogItemText(WindowHandle dialog, int id, char* text, int size) {
    if (!text || size <= 0) return;
    // A missing control reads as empty.
    text[0] = '\0';
    HWND item = GetDlgItem(ToWindow(dialog), id);
    if (!item) return;
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
    int length = GetWindowTextW(item, wide.data(), static_cast<int>(wide.size()));
    win32text::CopyUtf8(win32text::Utf8FromWide(wide.c_str(), length), text, static_cast<std::size_t>(size));
}

void EnableDialogItem(WindowHandle dialog, int id, bool enable) {
    HWND item = GetDlgItem(ToWindow(dialog), id);
    if (!item) return;
    // A disabled control that kept the focus would leave the keyboard with nowhere to go.
    if (!enable && GetFocus() == item) SendMessageA(ToWindow(dialog), WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(item, enable);
}

void SetProgressRange(WindowHandle bar, int low, int high) {
    if (bar) SendMessageA(ToWindow(bar), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void SetProgressPosition(WindowHandle bar, int position) {
    // On the bar's own thread this is a plain sent message.
    if (bar) SendNotifyMessageW(ToWindow(bar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void SetWindowCaption(WindowHandle window, const char* caption) {
    SetWindowTextW(ToWindow(window), win32text::WideFromUtf8(caption).c_str());
}

void SetWindowIcon(WindowHandle window, IconHandle icon) {
    win32ui::SetDialogIcons(ToWindow(window), reinterpret_cast<HICON>(icon));
}

// Jobs that run on the dialog's thread keep it from painting until they
// end; they paint their progress now. Another thread's window is painted
// by its own thread, which is free.
void RepaintWindow(WindowHandle window) {
    HWND hwnd = ToWindow(window);
    if (hwnd && OwnedByCallingThread(hwnd)) RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A box that belongs to no window still keeps the calling thread's windows
// from taking input while it is up: otherwise a job button could be pressed
// again on the dialog behind the box of a job that has not ended. A box
// asked for by a window with a dialog open over it belongs to that dialog.
int ShowMessageBox(WindowHandle owner, const char* text, const char* title, std::uint32_t flags) {
    UINT type = flags;
    if (!owner) type |= MB_TASKMODAL;
    TellShownBox(owner, text, title, flags);
    const int answer = MessageBoxW(win32ui::WindowOwnerIsIn(ToWindow(owner)), win32text::WideFromUtf8(text).c_str(),
                                   win32text::WideFromUtf8(title).c_str(), type);
    TellBoxAnswer(owner, text, title, flags, answer);
    return answer;
}

// Below Windows' own items, after a line, as programs add theirs.
void AddSystemMenuItem(WindowHandle dialog, std::uintptr_t command, const char* text) {
    HMENU menu = GetSystemMenu(ToWindow(dialog), FALSE);
    if (!menu) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, win32text::WideFromUtf8(text).c_str());
}

// Another program may hold the clipboard for a moment; it is asked a few
// times, never waited for long. Lines end in CR LF, as Notepad and mail want them.
bool CopyToClipboard(WindowHandle owner, const char* text) {
    std::wstring wide;
    for (wchar_t c : win32text::WideFromUtf8(text)) {
        if (c == L'\n' && (wide.empty() || wide.back() != L'\r')) wide += L'\r';
        wide += c;
    }
    const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        opened = OpenClipboard(ToWindow(owner)) != 0;
        if (!opened) ::Sleep(10);
    }
    if (!opened) return false;
    bool copied = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* place = GlobalLock(memory)) {
            std::memcpy(place, wide.c_str(), bytes);
            GlobalUnlock(memory);
            copied = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
        }
        // The clipboard owns what it took; what it did not take is ours to free.
        if (!copied) GlobalFree(memory);
    }
    CloseClipboard();
    return copied;
}

void PostDialogMessage(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    PostMessageA(ToWindow(dialog), message, wParam, lParam);
}

// Messages sent by the thread waited for (control texts, progress) are
// carried out; posted messages and input wait until the dialog's own loop
// takes them, so that no button or timer can run while the thread ends.
std::uint32_t WaitForThreadOnDialog(ThreadHandle thread, std::uint32_t timeoutMs) {
    if (!thread) return kWaitFailed;
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG elapsed = GetTickCount64() - start;
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, remaining, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0) {
            // What the thread sent last lands before the waiter goes on.
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            return 0;
        }
        if (woken == WAIT_TIMEOUT) return kWaitTimeout;
        if (woken != WAIT_OBJECT_0 + 1) return kWaitFailed;
    }
}

// Windows itself tells the dialogs of HID devices that come and go; this is
// for device changes the program makes itself (the simulated device).
void NotifyDeviceChange() {
    std::vector<HWND> dialogs;
    {
        std::lock_guard hold(openDialogsMutex);
        dialogs = openDialogs;
    }
    for (HWND dialog : dialogs) win32ui::QueueDeviceChange(dialog);
}

void HoldSessionForDownload(WindowHandle dialog, const char* reason) {
    HWND window = ToWindow(dialog);
    const std::wstring text = win32text::WideFromUtf8(reason);
    if (window && !OwnedByCallingThread(window) && IsOpenDialog(window))
        SendMessageW(window, kHoldSession, 1, reinterpret_cast<LPARAM>(text.c_str()));
    else
        HoldSessionOnThisThread(window, text.c_str());
}

void ReleaseSessionHold(WindowHandle dialog) {
    HWND window = ToWindow(dialog);
    if (window && !OwnedByCallingThread(window) && IsOpenDialog(window))
        SendMessageW(window, kHoldSession, 0, 0);
    else
        ReleaseSessionOnThisThread(window);
}

namespace {

// Takes the first message of the one kind when test holds for it.
bool TakeFirst(UINT message, bool (*test)(const MSG&), MSG* taken) {
    if (!PeekMessageW(taken, nullptr, message, message, PM_NOREMOVE) || !test(*taken)) return false;
    return PeekMessageW(taken, nullptr, message, message, PM_REMOVE) != 0;
}

// Closing the window is for the user to decide while the job runs, not
// after it: the close box, Alt+F4 and a close that another program posts
// reach the dialog now, which asks. Every other click and key still
// waits for the job's end.
void TakeCloseRequests() {
    MSG msg;
    // Alt's own key-down comes before the F4 of Alt+F4; the default
    // handling of F4 closes the top-level window of the control it went to.
    while (TakeFirst(WM_SYSKEYDOWN, [](const MSG& m) { return m.wParam == VK_MENU || m.wParam == VK_F4; }, &msg))
        if (msg.wParam == VK_F4) DispatchMessageW(&msg);
    // A click on the close box is followed by Windows until the button is
    // let go, then comes back as SC_CLOSE.
    if (TakeFirst(WM_NCLBUTTONDOWN, [](const MSG& m) { return m.wParam == HTCLOSE; }, &msg)) DispatchMessageW(&msg);
    if (TakeFirst(WM_SYSCOMMAND, [](const MSG& m) { return (m.wParam & 0xFFF0) == SC_CLOSE; }, &msg))
        DispatchMessageW(&msg);
    if (TakeFirst(WM_CLOSE, [](const MSG&) { return true; }, &msg)) DispatchMessageW(&msg);
}

}  // namespace

// Windows takes a window whose thread has not asked for messages for five
// seconds for a hung one, ghosts it and offers to end the program. Asking
// for paint and timer messages alone is enough for it to count as alive
// (sent messages are served too), and lets the dialog and its bar repaint;
// clicks and keys stay queued, so no button re-enters the running job.
void KeepWindowsResponsive() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageW(&msg);
    TakeCloseRequests();
}

}  // namespace plat
