#include "core/show_link_state.h"

#include "core/app_state.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

}  // namespace

void ShowLinkState(plat::WindowHandle window, std::int32_t linked) {
    if (linked && g_app.linkMode == LinkMode::Unlinked) return;
    plat::SetDialogItemText(window, res::kLinkText, linked ? "KORVANTE is linked" : "KORVANTE is unlinked");
    const char* mode = !linked ? "" : g_app.linkMode == LinkMode::UserData ? "USER DATA MODE" : "UPGRADE MODE";
    plat::SetDialogItemText(window, res::kModeText, mode);
    for (int id : kJobButtons) {
        // A held database worker keeps the upgrade buttons; it gives them back when it ends.
        bool upgrade = id == res::kFirmwareButton || id == res::kSystemDataButton;
        plat::EnableDialogItem(window, id, linked != 0 && !(upgrade && g_app.hWorkerThread));
    }
}

}  // namespace vz
