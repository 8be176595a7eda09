/*
 * Keeps, per dialog handle and under one mutex, the HID interface registration and a flag for a
 * queued change. WatchHidInterfaces registers the dialog and StopWatchingHidInterfaces removes the
 * record and unregisters it. IsHidInterfaceChange filters WM_DEVICECHANGE using that record.
 * QueueDeviceChange and TakeQueuedDeviceChange keep at most one kQueuedDeviceChange pending for a
 * watched dialog.
 */
#include "platform/win32/device_notifications.h"

#include <dbt.h>

#include <cstddef>
#include <map>
#include <mutex>

namespace win32ui {

namespace {

// The interface class of HID devices, as Windows defines it.
const GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

struct Watch {
    HDEVNOTIFY notification = nullptr;  // null when Windows refused
    bool changeQueued = false;
};

std::mutex watchesMutex;
std::map<HWND, Watch> watches;

}  // namespace

void WatchHidInterfaces(HWND dialog) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    // The result is recorded even when it is null, which makes DBT_DEVNODES_CHANGED count for this
    // dialog later.
    HDEVNOTIFY notification = RegisterDeviceNotificationA(dialog, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    std::lock_guard hold(watchesMutex);
    watches[dialog].notification = notification;
}

void StopWatchingHidInterfaces(HWND dialog) {
    HDEVNOTIFY notification = nullptr;
    {
        std::lock_guard hold(watchesMutex);
        auto it = watches.find(dialog);
        if (it == watches.end()) return;
        notification = it->second.notification;
        watches.erase(it);
    }
    // The handle is unregistered after the lock is released, so the map is held only for the
    // lookup.
    if (notification) UnregisterDeviceNotification(notification);
}

bool IsHidInterfaceChange(HWND dialog, WPARAM kind, LPARAM details) {
    if (kind == DBT_DEVNODES_CHANGED) {
        std::lock_guard hold(watchesMutex);
        auto it = watches.find(dialog);
        // A dialog with no record or no registration hears only this bare message, so it counts
        // for that dialog.
        return it == watches.end() || !it->second.notification;
    }
    if (kind != DBT_DEVICEARRIVAL && kind != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(details);
    // The size must reach at least to dbcc_name, so that dbcc_classguid lies inside the record.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name))
        return false;
    // The class stands at the same place in the ANSI and the Unicode record.
    const auto* deviceInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(details);
    return IsEqualGUID(deviceInterface->dbcc_classguid, kHidInterfaceClass) != 0;
}

void QueueDeviceChange(HWND dialog) {
    {
        std::lock_guard hold(watchesMutex);
        auto it = watches.find(dialog);
        // A dialog with no record gets a post for every change, because there is no flag to check.
        if (it != watches.end()) {
            if (it->second.changeQueued) return;
            it->second.changeQueued = true;
        }
    }
    // When the post fails, the flag is cleared at once; otherwise no later change could queue.
    if (!PostMessageA(dialog, kQueuedDeviceChange, 0, 0)) TakeQueuedDeviceChange(dialog);
}

void TakeQueuedDeviceChange(HWND dialog) {
    std::lock_guard hold(watchesMutex);
    auto it = watches.find(dialog);
    if (it != watches.end()) it->second.changeQueued = false;
}

}  // namespace win32ui
