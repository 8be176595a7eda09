#include "app/refresh_device_link.h"

#include "app/device_job_lock.h"
#include "core/app_state.h"
#include "core/show_link_state.h"
#include "core/show_point_gauge.h"
#include "device/device_link.h"
#include "device/input_listener.h"
#include "platform/hid.h"
#include "protocol/commands.h"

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
    ReadLinkModeWhenFree();
}

}  // namespace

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
}

}  // namespace vz
