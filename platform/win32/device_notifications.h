// Device changes for the dialogs. Windows tells every top-level window of
// every change of any device on the machine (a USB stick, a mouse), often
// several times per plug, and each would make the dialog enumerate and
// open every HID device. A dialog here hears only of HID interfaces that
// arrive or are removed, and of several at once only once.
#pragma once

#include <windows.h>

namespace win32ui {

// Posted to a dialog for a device change that its procedure is yet to hear of.
constexpr UINT kQueuedDeviceChange = WM_APP + 1;

// From the dialog's creation to its end: asks Windows to tell it of HID
// interfaces, before the dialog first looks for its device.
void WatchHidInterfaces(HWND dialog);
void StopWatchingHidInterfaces(HWND dialog);

// Whether a WM_DEVICECHANGE of Windows' concerns the dialog: a HID interface
// that arrived or was removed. The bare "some device changed" counts only
// for a dialog that Windows would not tell of HID interfaces.
bool IsHidInterfaceChange(HWND dialog, WPARAM kind, LPARAM details);

// Posts kQueuedDeviceChange unless one is already on its way; from any thread.
void QueueDeviceChange(HWND dialog);
// Called for kQueuedDeviceChange: the next change queues a new one.
void TakeQueuedDeviceChange(HWND dialog);

}  // namespace win32ui
