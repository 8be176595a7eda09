#include "device/report_transport.h"

#include <cstring>

#include "core/app_state.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace vz {

namespace {

// The poll count stands for milliseconds only on the fine timer.
bool PollWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten, std::uint32_t pollCount) {
    plat::BeginFastPolling();
    bool done = false;
    for (std::uint32_t poll = 0; poll < pollCount && !done; ++poll) {
        done = plat::GetIoResult(device, io, cbWritten, false);
        if (done) break;
        // A slow device must not turn the window into a ghost that offers
        // to end the program half-way through a firmware.
        plat::KeepWindowsResponsive();
        plat::Sleep(1);
    }
    plat::EndFastPolling();
    return done;
}

// A cancelled write may still be under way when the cancel returns; the
// record and the report must not be touched until it has finished. When
// it turns out to have gone through after all, it must not be sent again:
// the device would take the copy as the next report.
bool CancelWrite(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* cbWritten) {
    plat::CancelIo(device);
    return plat::GetIoResult(device, io, cbWritten, true);
}

}  // namespace

bool WriteReport(plat::FileHandle device, const std::uint8_t* report, std::uint32_t length, std::uint32_t* cbWritten,
                 std::uint32_t pollCount) {
    plat::IoRecord io;
    std::memset(&io, 0, sizeof io);
    // The retry reuses the record as the cancelled write left it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (plat::StartWrite(device, report, length, cbWritten, &io)) return true;
        if (plat::LastError() != plat::kErrorIoPending) return false;
        if (PollWrite(device, &io, cbWritten, pollCount)) return true;
        if (CancelWrite(device, &io, cbWritten)) return true;
    }
    return false;
}

bool ReadFeatureReport(plat::FileHandle device, std::uint8_t* buffer) {
    return g_app.hidEntries.HidD_GetFeature(device, buffer, kReportSize) != 0;
}

}  // namespace vz
