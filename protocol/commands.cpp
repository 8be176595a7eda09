#include "protocol/commands.h"

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/show_link_state.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

bool SendCommand(const std::uint8_t* reportBuf) {
    std::uint32_t cbWritten = 0;
    return WriteReport(g_app.hDevice, reportBuf, kReportSize, &cbWritten, kCommandPolls);
}

}  // namespace

bool SetPage(std::uint8_t page) {
    std::uint8_t reportBuf[kReportSize] = {};
    reportBuf[1] = CMD_SET_PAGE;
    reportBuf[2] = page;
    if (!SendCommand(reportBuf)) {
        ShowWriteFailure(plat::Tr("Error sending CMD_SET_PAGE command."));
        return false;
    }
    return true;
}

StatusRead ReadStatus(std::uint8_t* statusBuf) {
    std::uint8_t reportBuf[kReportSize] = {};
    reportBuf[1] = CMD_GET_STATUS;
    if (!SendCommand(reportBuf)) return StatusRead::NotSent;
    std::memset(statusBuf, 0, kReportSize);
    if (!ReadFeatureReport(g_app.hDevice, statusBuf)) {
        ShowErrorBox(plat::Tr("Error reading CMD_GET_STATUS reply."));
        return StatusRead::NotRead;
    }
    return StatusRead::Ok;
}

bool GetStatus(std::uint8_t* statusBuf) { return ReadStatus(statusBuf) == StatusRead::Ok; }

namespace {

void TakeLinkMode(const std::uint8_t* statusBuf) {
    g_app.lastModeCode = statusBuf[kStatusModeByte];
    switch (statusBuf[kStatusModeByte]) {
        case kModeCodeUserData: g_app.linkMode = LinkMode::UserData; break;
        case kModeCodeUpgrade: g_app.linkMode = LinkMode::Upgrade; break;
        default: g_app.linkMode = LinkMode::Unlinked; break;
    }
}

// After CMD_SETMODE the device may be in either mode: when it cannot tell
// which, the old mode must not stay on screen and open the user point jobs
// to a device that may be in upgrade mode. The link then counts as of
// unknown mode until the next device change asks again.
bool ReadSwitchedMode() {
    std::uint8_t statusBuf[kReportSize];
    StatusRead status = ReadStatus(statusBuf);
    if (status == StatusRead::Ok) {
        TakeLinkMode(statusBuf);
        ShowLinkState(g_app.hDlg, IsDeviceOpen());
        return true;
    }
    if (status == StatusRead::NotSent)
        ShowWriteFailure(
            plat::Tr("Error sending CMD_GET_STATUS command.\nThe VUZUZOD's mode after the switch to "
                     "upgrade mode is not known, so nothing was sent. Re-plug the USB cable and try again."));
    g_app.linkMode = LinkMode::Unlinked;
    g_app.lastModeCode = -1;
    ShowLinkState(g_app.hDlg, IsDeviceOpen());
    return false;
}

}  // namespace

bool ReadLinkMode() {
    std::uint8_t statusBuf[kReportSize];
    if (!GetStatus(statusBuf)) return false;
    TakeLinkMode(statusBuf);
    return true;
}

bool SetMode() {
    std::uint8_t reportBuf[kReportSize] = {};
    reportBuf[1] = CMD_SETMODE;
    if (!SendCommand(reportBuf)) {
        ShowWriteFailure(plat::Tr("Error sending CMD_SETMODE command."));
        return false;
    }
    // The device needs a moment to restart in upgrade mode.
    if (g_app.linkMode == LinkMode::UserData) plat::Sleep(1000);
    return ReadSwitchedMode();
}

// Past its first second the wait for the mode switch shows on the status
// line; the caption before it comes back once the wait is over.
struct ModeSwitchWait {
    // Whatever caption stood before, in the owner's language.
    char before[1024] = {};
    bool shown = false;

    void show() {
        if (shown || !g_app.hDlg) return;
        plat::GetDialogItemText(g_app.hDlg, res::kStatusText, before, sizeof before);
        // The switch's own caption says so already.
        const char* waiting = plat::Tr(kWaitingForUpgradeModeText);
        if (std::strcmp(before, waiting) == 0) return;
        plat::SetDialogItemText(g_app.hDlg, res::kStatusText, waiting);
        shown = true;
    }
    ~ModeSwitchWait() {
        if (shown) plat::SetDialogItemText(g_app.hDlg, res::kStatusText, before);
    }
};

bool EnterUpgradeMode() {
    if (g_app.linkMode == LinkMode::Unlinked) return false;
    if (g_app.linkMode == LinkMode::UserData) {
        // A second or more without a report: the owner sees what is waited for.
        plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr(kModeSwitchText));
        plat::SetProgressPosition(g_app.hProgress, 0);
        if (!SetMode()) return false;
        // A device may take longer than the first second to restart: ask
        // again a few times, 3 s in all, before giving up on it.
        ModeSwitchWait wait;
        for (int again = 0; again < kModeRereads && g_app.linkMode != LinkMode::Upgrade; ++again) {
            wait.show();
            plat::Sleep(kModeRereadMs);
            if (!ReadSwitchedMode()) return false;
        }
    }
    if (g_app.linkMode == LinkMode::Upgrade) return true;
    // A device that stays in user data mode, or answers a mode we do not
    // know, would take the download into who knows what.
    ShowErrorBox(FillText(plat::Tr("The VUZUZOD did not switch to upgrade mode (it answers mode code %d).\nNothing "
                                     "was sent. Re-plug the USB cable and try again."),
                            static_cast<int>(g_app.lastModeCode))
                     .c_str());
    return false;
}

std::uint16_t RegionAddress(RegionType region, std::uint16_t offset) {
    std::uint16_t base;
    switch (static_cast<std::uint8_t>(region)) {
        case 1: base = 0x2000; break;
        case 2: base = 0x4000; break;
        case 3: base = 0x6000; break;
        default: base = 0x8000; break;
    }
    return static_cast<std::uint16_t>(base + offset);
}

}  // namespace vz
