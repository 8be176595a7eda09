#include "core/show_link_state.h"

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/replug_request.h"
#include "core/show_point_gauge.h"
#include "core/support_log.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

}  // namespace

void ShowLinkState(plat::WindowHandle window, std::int32_t linked) {
    LogDeviceLink();
    // Gone, or back in user data mode: the re-plug asked for has happened.
    if (!linked || g_app.linkMode == LinkMode::UserData) g_app.bReplugNeeded = false;
    std::string link = linked ? plat::Tr("KORVANTE is linked") : plat::Tr("KORVANTE is unlinked");
    if (g_app.bSimulatedDevice) link += plat::Tr(kSimulatedMark);
    // The caption and the notice say it is simulated; the request takes both lines.
    if (g_app.bReplugNeeded) link = plat::Tr(kReplugLinkText);
    plat::SetDialogItemText(window, res::kLinkText, link.c_str());
    // The caption always shows what was last read; a device open whose mode
    // is not known says so rather than keep an earlier mode on screen.
    char unknown[200];
    const char* mode = "";
    if (linked && g_app.linkMode == LinkMode::UserData) {
        mode = plat::Tr("USER DATA MODE");
    } else if (linked && g_app.linkMode == LinkMode::Upgrade) {
        mode = plat::Tr("UPGRADE MODE");
    } else if (linked && g_app.bDeviceBusy) {
        mode = plat::Tr(kDeviceBusyModeText);
    } else if (linked) {
        if (g_app.lastModeCode < 0)
            std::snprintf(unknown, sizeof unknown, "%s", plat::Tr("MODE NOT READ"));
        else
            std::snprintf(unknown, sizeof unknown, plat::Tr("UNKNOWN MODE (code %d)"),
                          static_cast<int>(g_app.lastModeCode));
        mode = unknown;
    }
    plat::SetDialogItemText(window, res::kModeText, mode);
    // What a device that is gone held is no longer known; one in upgrade
    // mode tells only once re-plugged.
    if (!linked)
        ShowPointGauge(-1);
    else if (g_app.linkMode == LinkMode::Upgrade)
        ShowPointGaugeReplug();
    ShowJobButtons(window, linked);
}

// A job that runs, on the dialog's thread or on the database worker, keeps
// every job button: a button that looked pressable during a download would
// only be refused. The job gives them back when it ends.
void ShowJobButtons(plat::WindowHandle window, std::int32_t linked) {
    const bool free = linked != 0 && !g_app.bJobRunning && !g_app.bWorkerHeld;
    for (int id : kJobButtons) plat::EnableDialogItem(window, id, free);
}

}  // namespace vz
