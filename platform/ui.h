// The user interface the system drives: modal dialogs built from the shared
// dialog descriptions, their controls by resource id, message boxes, file
// dialogs and messages posted to a dialog. Implemented by platform/win32,
// platform/qt and, for tests, platform/scripted.
//
// Calls made from a thread other than the dialog's are carried out on the
// dialog's thread, synchronously.
//
// Texts and paths are UTF-8.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace plat {

// Messages a dialog procedure receives.
constexpr std::uint32_t kMsgInitDialog = 0x0110;
constexpr std::uint32_t kMsgCommand = 0x0111;    // wParam: control id in the low 16 bits
constexpr std::uint32_t kMsgSysCommand = 0x0112; // wParam: the system command
constexpr std::uint32_t kMsgClose = 0x0010;
constexpr std::uint32_t kMsgDeviceChange = 0x0219;
// The session is asked to end (log out, shut down). wParam: 1 when the
// procedure may ask the user, 0 when it must decide alone. The procedure
// returns true to keep the session from ending; false, what a procedure
// that does not handle it returns, lets it end.
constexpr std::uint32_t kMsgQueryEndSession = 0x0011;
// The session ends now (wParam 1) or was kept after all (wParam 0): once
// the procedure returns, the program may be ended at any moment.
constexpr std::uint32_t kMsgEndSession = 0x0016;
// Power events; wParam kPowerSuspend: the machine goes to sleep now.
constexpr std::uint32_t kMsgPowerBroadcast = 0x0218;
constexpr std::uintptr_t kPowerSuspend = 0x0004;
constexpr std::uint32_t kMsgUser = 0x0400;       // first value free for the program's own messages

constexpr std::uintptr_t kSysCommandClose = 0xF060;

// Message box flags and answers.
constexpr std::uint32_t kBoxOk = 0x00;
constexpr std::uint32_t kBoxOkCancel = 0x01;
constexpr std::uint32_t kBoxIconStop = 0x10;
constexpr std::uint32_t kBoxIconQuestion = 0x20;
constexpr std::uint32_t kBoxIconExclamation = 0x30;
constexpr std::uint32_t kBoxIconInformation = 0x40;
// With kBoxOkCancel: Cancel, not OK, is what Enter presses.
constexpr std::uint32_t kBoxDefaultCancel = 0x100;
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;

using DialogProc = std::intptr_t (*)(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

IconHandle LoadAppIcon(InstanceHandle instance, int iconId);
// Makes the progress bar control class available; called before any dialog.
void RegisterControlClasses();

// Runs dialog templateId modally until EndDialog; returns its result.
std::intptr_t RunModalDialog(InstanceHandle instance, int templateId, WindowHandle owner, DialogProc proc,
                             std::intptr_t param);
void EndDialog(WindowHandle dialog, std::intptr_t result);

// Null when the dialog has no control with that id. Calls on a missing
// control do nothing.
WindowHandle GetDialogItem(WindowHandle dialog, int id);
void SetDialogItemText(WindowHandle dialog, int id, const char* text);
// Copies at most size - 1 bytes and a terminating zero.
void GetDialogItemText(WindowHandle dialog, int id, char* text, int size);
void EnableDialogItem(WindowHandle dialog, int id, bool enable);
// False for a missing control.
bool IsDialogItemEnabled(WindowHandle dialog, int id);
// Puts the keyboard focus on the control, or on no control (the dialog
// itself) when id names no enabled control; an edit's text is selected, so
// that typing replaces it. Called while the dialog initialises, it takes the
// place of the first tab stop that the toolkit would choose.
void SetDialogFocus(WindowHandle dialog, int id);
void SetProgressRange(WindowHandle bar, int low, int high);
void SetProgressPosition(WindowHandle bar, int position);
void SetWindowCaption(WindowHandle window, const char* caption);
void SetWindowIcon(WindowHandle window, IconHandle icon);
// Paints what is waiting to be painted now rather than at the next idle moment.
void RepaintWindow(WindowHandle window);

// owner may be null: the box then belongs to no window.
int ShowMessageBox(WindowHandle owner, const char* text, const char* title, std::uint32_t flags);

// Paths cross the seam in UTF-8, where a character of a Windows path (one
// UTF-16 unit, or two for a pair) takes up to 3 bytes a unit. Paths are not
// held to the old 260 units: a buffer of this size holds a path of Latin
// letters as long as Windows takes any (32,767 units), and one in other
// scripts of some 10,000 characters; the offset of its extension still fits
// the dialogs' 16 bits.
constexpr std::uint32_t kPathBufferSize = 32768;

struct FileDialogRequest {
    WindowHandle owner;
    // Pairs of description and pattern, each zero-terminated, ended by an empty description.
    const char* filter;
    const char* defaultExtension;  // null for none
    char* path;                    // in: initial name; out: the chosen full path
    std::uint32_t pathSize;
    char* fileTitle;               // out: the chosen name without its folder; may be null
    std::uint32_t fileTitleSize;
    std::uint16_t extensionOffset; // out: index in path of the extension, or of its terminator when none
    // out, save dialogs: the chosen file is there and the user confirmed
    // replacing it (the dialog asked; the command line's --force).
    bool replaceConfirmed = false;
    // in: the type shown first, 1-based in filter (0: the first); out: the
    // type the user chose, 0 when the backend cannot tell. Two types may
    // share a pattern (CSV with a header, POI CSV without): only this tells them apart.
    std::uint32_t filterIndex = 0;
};
// False when the user cancelled.
bool ShowOpenFileDialog(FileDialogRequest* request);
bool ShowSaveFileDialog(FileDialogRequest* request);

// An item of the program's own in the window's system menu (on Qt, which
// has none to offer, in the window's context menu). Choosing it sends the
// dialog kMsgSysCommand with command in wParam: a multiple of 16 below
// 0xF000, where the system's own commands begin. An & marks the access key.
void AddSystemMenuItem(WindowHandle dialog, std::uintptr_t command, const char* text);
// Puts the text on the clipboard, its lines ended as the system's other
// programs expect them; false when the clipboard could not be had.
bool CopyToClipboard(WindowHandle owner, const char* text);

// Queues a message for the dialog's procedure; returns at once, from any thread.
void PostDialogMessage(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Waits for a thread to end while the calling dialog thread goes on carrying
// out the calls that other threads make on the dialog. Same results as WaitForThread.
std::uint32_t WaitForThreadOnDialog(ThreadHandle thread, std::uint32_t timeoutMs);

// Tells the dialogs that the set of devices changed (kMsgDeviceChange).
void NotifyDeviceChange();

// While the device is being downloaded to, the machine must not sleep and
// the session must not end without a word: the system names the download
// in reason (shown by the system's own shutdown screen where it has one).
// Holding again replaces the reason; releasing what is not held does
// nothing. From any thread; carried out on the dialog's thread.
void HoldSessionForDownload(WindowHandle dialog, const char* reason);
void ReleaseSessionHold(WindowHandle dialog);

// Called between the reports of a job that keeps the dialog thread busy:
// the thread's windows repaint and the system sees the thread alive (no
// "not responding" ghost), but no input and no posted message reaches
// them until the job ends, so nothing re-enters it. Cheap enough to call
// at every poll; does nothing on a thread without windows.
void KeepWindowsResponsive();

}  // namespace plat
