#include "device/report_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

using Clock = std::chrono::steady_clock;

// A longer wait lets the windows repaint between slices of this length: a
// device that stalls must not turn the window into a ghost that offers to
// end the program half-way through a firmware.
constexpr std::uint32_t kWaitSliceMs = 100;

// A report waited for longer than this shows on the status line that the
// program waits for the device.
constexpr std::uint32_t kWaitShownMs = 1000;

// A cancelled write that ended in failure only after both tries' budgets
// together (and never less than this) had passed since it began was ended
// by the kernel's time-out (5 s for hidraw), not by the cancel: the device
// is not answering.
constexpr std::uint32_t kNotAnsweringFloorMs = 1000;

// The last WriteReport's outcome on this thread: the dialog thread and the
// database worker each ask about their own.
thread_local bool t_notAnswering = false;

// One report's wait for the device, over both of its tries.
struct ReportWait {
    Clock::time_point start = Clock::now();
    bool shown = false;
    char before[1024] = {};  // the status line before the waiting line (translated ones run longer)

    std::uint32_t elapsedMs() const {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    // Called between two slices of waiting.
    void keepUserInformed() {
        if (!shown && elapsedMs() > kWaitShownMs && g_app.hDlg) {
            plat::GetDialogItemText(g_app.hDlg, res::kStatusText, before, sizeof before);
            plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr(kWaitingForDeviceText));
            shown = true;
        }
        plat::KeepWindowsResponsive();
    }

    ~ReportWait() {
        if (shown) plat::SetDialogItemText(g_app.hDlg, res::kStatusText, before);
    }
    ReportWait() = default;
    ReportWait(const ReportWait&) = delete;
    ReportWait& operator=(const ReportWait&) = delete;
};

// The write's own completion ends the wait, at once; the time-out is the
// budget that the caller gives in polls, one poll standing for 1 ms. A
// write that finished with an error ends its attempt as one that did not
// finish: it is cancelled, collected and tried once more.
bool AwaitWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten, std::uint32_t pollCount,
                ReportWait& wait) {
    for (std::uint32_t left = pollCount; left > 0;) {
        std::uint32_t slice = std::min(left, kWaitSliceMs);
        if (plat::WaitForIo(device, io, slice)) return plat::GetIoResult(device, io, cbWritten, false);
        left -= slice;
        if (left > 0) wait.keepUserInformed();
    }
    return false;
}

// A cancelled write may still be under way when the cancel returns (one
// that the kernel has is ended only by the kernel); the record and the
// report must not be touched until it has finished, which is waited for in
// slices. When it turns out to have gone through after all, it must not be
// sent again: the device would take the copy as the next report.
bool CancelWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten, ReportWait& wait) {
    plat::CancelIo(device);
    for (;;) {
        if (plat::GetIoResult(device, io, cbWritten, false)) return true;
        if (plat::LastError() != plat::kErrorIoPending) return false;
        if (!plat::WaitForIo(device, io, kWaitSliceMs)) wait.keepUserInformed();
    }
}

bool SendWithOneRetry(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length,
                      std::uint32_t* cbWritten, std::uint32_t pollCount, plat::IoRecord* io) {
    ReportWait wait;
    const std::uint32_t notAnsweringMs = std::max(2 * pollCount, kNotAnsweringFloorMs);
    // The retry reuses the record as the cancelled write left it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (plat::StartWrite(device, report, length, cbWritten, io)) return true;
        if (plat::LastError() != plat::kErrorIoPending) return false;
        const Clock::time_point started = Clock::now();
        if (AwaitWrite(device, io, cbWritten, pollCount, wait)) return true;
        if (CancelWrite(device, io, cbWritten, wait)) return true;
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        if (tookMs > static_cast<long long>(notAnsweringMs)) {
            t_notAnswering = true;
            return false;
        }
    }
    return false;
}

}  // namespace

bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount) {
    t_notAnswering = false;
    plat::IoRecord io;
    std::memset(&io, 0, sizeof io);
    // The platform signals it when the write completes; without one the
    // wait falls back on the device handle itself.
    io.event = plat::CreateEvent(true, false);
    bool sent = SendWithOneRetry(device, report, length, cbWritten, pollCount, &io);
    // Every write made with the record has ended by now.
    if (io.event) plat::CloseEvent(io.event);
    return sent;
}

bool DeviceNotAnswering() { return t_notAnswering; }

void ShowWriteFailure(const char* text) {
    if (!t_notAnswering) {
        ShowErrorBox(text);
        return;
    }
    std::string message = std::string(text) + "\n" + plat::Tr(kNotAnsweringText);
    ShowErrorBox(message.c_str());
}

bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer) {
    return g_app.hidEntries.HidD_GetFeature(device, buffer, kReportSize) != 0;
}

}  // namespace vz
