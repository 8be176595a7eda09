#include "core/app_state.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_jobs.h"

namespace vz {

bool EraseAllUserData() {
    int answer = plat::ShowMessageBox(g_app.hDlg, "Delete ALL User Data ?", "Delete User Data",
                                      plat::kBoxOkCancel | plat::kBoxIconQuestion);
    if (answer != plat::kAnswerOk) return true;
    if (!SetPage(kUserPointPage)) return true;
    // Only the count goes to 0; the records stay where they are, uncounted.
    const std::uint8_t eraseBuf[kUserCountSize] = {0x00, 0x00};
    BlockWrite(ProgressKind::UserData, RegionType::UserPoints, 0, eraseBuf, kUserCountSize, kNoStop);
    return true;
}

}  // namespace vz
