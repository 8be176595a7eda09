#include "app/refresh_device_link.h"

#include "app/device_job_lock.h"
#include "app/show_link_advice.h"
#include "core/app_state.h"
#include "core/show_link_state.h"
#include "core/show_point_gauge.h"
#include "device/device_link.h"
#include "device/input_listener.h"
#include "platform/hid.h"
#include "protocol/commands.h"
#include "userpoints/user_point_area.h"

namespace vz {

namespace {

void ConnectDevice() {
    if (!FindAndOpenDevice()) {
        g_app.linkMode = LinkMode::Unlinked;
        return;
    }
    g_app.hInputThread = StartInputListener();
    if (!g_app.hInputThread) {
        plat::CloseDevice(g_app.hDevice);
        g_app.hDevice = plat::kInvalidFile;
        g_app.linkMode = LinkMode::Unlinked;
    }
    // With the device closed again the status command cannot be sent, and
    // this fails without a message.
    if (!IsDeviceOpen()) {
        ReadLinkMode();
        return;
    }
    if (ReadLinkModeWhenFree()) RefreshPointGauge();
}

}  // namespace

void RefreshPointGauge() {
    if (!IsDeviceOpen() || g_app.linkMode != LinkMode::UserData || g_app.gaugeCount >= 0) return;
    // Another program's job on the device must not meet our read between
    // its reports: busy, the gauge waits for the next link or job.
    const bool claimedHere = !g_app.hJobLock;
    if (!ClaimDeviceQuietly()) return;
    std::uint16_t count = 0;
    ShowPointGauge(PeekUserPointCount(&count) ? count : -1);
    if (claimedHere) ReleaseDeviceClaim();
}

void RefreshDeviceLink() {
    if (IsDeviceOpen() && !IsLinkAlive()) {
        CloseDeviceLink(g_app.hInputThread);
        g_app.hInputThread = nullptr;
        g_app.linkMode = LinkMode::Unlinked;
    }
    if (!IsDeviceOpen()) {
        // Another device, or the same one again: what it holds is not known yet.
        ShowPointGauge(-1);
        ConnectDevice();
    }
    else if (g_app.linkMode == LinkMode::Unlinked)
        ReadLinkModeWhenFree();  // a link kept whose mode is not known yet: ask again
    ShowLinkState(g_app.hDlg, IsDeviceOpen());
    ShowLinkAdvice(g_app.hDlg, IsDeviceOpen());
}

}  // namespace vz
