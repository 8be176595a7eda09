#include "device/report_transport.h"

#include <algorithm>
#include <cstring>

#include "core/app_state.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace vz {

namespace {

// A longer wait lets the windows repaint between slices of this length: a
// device that stalls must not turn the window into a ghost that offers to
// end the program half-way through a firmware.
constexpr std::uint32_t kWaitSliceMs = 100;

// The write's own completion ends the wait, at once; the time-out is the
// budget that the caller gives in polls, one poll standing for 1 ms. A
// write that finished with an error ends its attempt as one that did not
// finish: it is cancelled, collected and tried once more.
bool AwaitWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten, std::uint32_t pollCount) {
    for (std::uint32_t left = pollCount; left > 0;) {
        std::uint32_t slice = std::min(left, kWaitSliceMs);
        if (plat::WaitForIo(device, io, slice)) return plat::GetIoResult(device, io, cbWritten, false);
        left -= slice;
        if (left > 0) plat::KeepWindowsResponsive();
    }
    return false;
}

// A cancelled write may still be under way when the cancel returns; the
// record and the report must not be touched until it has finished. When
// it turns out to have gone through after all, it must not be sent again:
// the device would take the copy as the next report.
bool CancelWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten) {
    plat::CancelIo(device);
    return plat::GetIoResult(device, io, cbWritten, true);
}

bool SendWithOneRetry(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length,
                      std::uint32_t* cbWritten, std::uint32_t pollCount, plat::IoRecord* io) {
    // The retry reuses the record as the cancelled write left it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (plat::StartWrite(device, report, length, cbWritten, io)) return true;
        if (plat::LastError() != plat::kErrorIoPending) return false;
        if (AwaitWrite(device, io, cbWritten, pollCount)) return true;
        if (CancelWrite(device, io, cbWritten)) return true;
    }
    return false;
}

}  // namespace

bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount) {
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

bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer) {
    return g_app.hidEntries.HidD_GetFeature(device, buffer, kReportSize) != 0;
}

}  // namespace vz
