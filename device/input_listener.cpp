/*
 * Runs a thread that keeps one read of the device's input reports pending on its own handle and
 * copies each report's text into the shared listenerText. StartInputListener clears the shutdown
 * event and bumps listenerSerial first, and CloseDeviceLink sets that event to stop the thread.
 * listenerTextLock guards listenerText and listenerError. The posted messages carry the addresses
 * of these buffers, and the dialog reads them through CopyListenerBuffer.
 */
#include "device/input_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/dialog_messages.h"
#include "core/show_error_box.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

namespace {

// Byte 1 of a report gives the offset into listenerText and the next seven bytes carry the text;
// byte 0 is not read.
constexpr std::uint32_t kInputReportSize = 9;
constexpr std::uint32_t kInputTextBytes = 7;

// Turns the serial carried as the thread parameter back into an integer, which is sent with every
// message this listener posts.
std::intptr_t Tag(void* parameter) { return static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(parameter)); }

void ReportOpenFailure(std::intptr_t tag) {
    plat::EnterLock(g_app.listenerTextLock);
    std::snprintf(g_app.listenerError, sizeof g_app.listenerError, plat::Tr("CreateFile failed (Error %d)"),
                  static_cast<int>(plat::LastError()));
    plat::LeaveLock(g_app.listenerTextLock);
    // Only the buffer's address travels in the message, so the receiver must copy it under the
    // same lock.
    plat::PostDialogMessage(g_app.hDlg, WM_LISTENER_ERROR, reinterpret_cast<std::uintptr_t>(g_app.listenerError), tag);
}

void StoreText(const std::uint8_t* report) {
    std::uint32_t position = report[1];
    // For a position inside the buffer, the copy is cut at the buffer's end: with 3 bytes left,
    // only 3 of the 7 text bytes are copied.
    std::uint32_t count = std::min(kInputTextBytes, kListenerTextSize - position);
    plat::EnterLock(g_app.listenerTextLock);
    std::memcpy(g_app.listenerText + position, report + 2, count);
    plat::LeaveLock(g_app.listenerTextLock);
}

bool IsShutdownSignalled() { return plat::WaitForEvents(1, &g_app.hShutdownEvent, 0) == 0; }

// A read that is still pending must be cancelled and finished before its
// record and buffer go away.
void AbandonRead(plat::FileHandle device, plat::IoRecord* io) {
    std::uint32_t count = 0;
    plat::CancelIo(device);
    // Waiting returns only once the cancelled read has completed, so nothing writes into ol or
    // report afterwards.
    plat::GetIoResult(device, io, &count, true);
}

}  // namespace

plat::ThreadHandle StartInputListener() {
    // Cleared first, or a shutdown set for an earlier listener would end this one at once.
    plat::ResetEvent(g_app.hShutdownEvent);
    ++g_app.listenerSerial;
    plat::ThreadHandle thread =
        plat::StartThread(InputListenerProc, reinterpret_cast<void*>(static_cast<std::uintptr_t>(g_app.listenerSerial)));
    if (!thread) ShowErrorBox(plat::Tr("Failed to create input thread."));
    return thread;
}

std::uint32_t InputListenerProc(void* parameter) {
    const std::intptr_t tag = Tag(parameter);
    plat::FileHandle device = plat::OpenDevicePath(g_app.devicePath);
    if (device == plat::kInvalidFile) {
        ReportOpenFailure(tag);
        return 0;
    }
    plat::IoRecord ol;
    std::memset(&ol, 0, sizeof ol);
    ol.event = plat::CreateEvent(true, false);
    plat::EnterLock(g_app.listenerTextLock);
    std::memset(g_app.listenerText, 0, sizeof g_app.listenerText);
    plat::LeaveLock(g_app.listenerTextLock);

    std::uint8_t report[kInputReportSize] = {};
    std::uint32_t count = 0;
    for (;;) {
        // The lock is held only while the read is issued, not while it waits.
        plat::EnterLock(g_app.deviceLock);
        plat::ResetEvent(ol.event);
        bool read = plat::StartRead(device, report, kInputReportSize, &count, &ol);
        std::uint32_t error = read ? 0 : plat::LastError();
        plat::LeaveLock(g_app.deviceLock);

        if (!read && error == plat::kErrorIoPending) {
            plat::EventHandle events[2] = {ol.event, g_app.hShutdownEvent};
            // Index 0 means the read completed; the shutdown event, or a failed wait, abandons the
            // read and ends the thread.
            std::uint32_t woken = plat::WaitForEvents(2, events, plat::kInfinite);
            if (woken == 0) {
                read = plat::GetIoResult(device, &ol, &count, true);
            } else {
                AbandonRead(device, &ol);
                break;
            }
        }
        // A failed read, as when the device is unplugged, ends the thread, and IsLinkAlive then
        // sees it as ended.
        if (!read) break;
        StoreText(report);
        plat::PostDialogMessage(g_app.hDlg, WM_LISTENER_TEXT, reinterpret_cast<std::uintptr_t>(g_app.listenerText),
                                tag);
        plat::PostDialogMessage(g_app.hDlg, WM_LISTENER_REPORT, 0, tag);
        // A device that answers every read at once would otherwise never
        // let the listener see the shutdown.
        if (IsShutdownSignalled()) break;
    }
    plat::CloseDevice(device);
    plat::CloseEvent(ol.event);
    return 0;
}

void CopyListenerBuffer(const char* buffer, char (&copy)[257]) {
    plat::EnterLock(g_app.listenerTextLock);
    // The length stops at the first zero or at kListenerTextSize, and the terminator goes after
    // the copied bytes.
    std::size_t length = static_cast<std::size_t>(std::find(buffer, buffer + kListenerTextSize, '\0') - buffer);
    std::memcpy(copy, buffer, length);
    plat::LeaveLock(g_app.listenerTextLock);
    copy[length] = '\0';
}

}  // namespace vz

