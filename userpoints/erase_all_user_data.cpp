#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/show_not_done.h"
#include "core/show_point_gauge.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_jobs.h"

namespace vz {

bool EraseAllUserData() {
    // The question says what would be lost, so the count is read first.
    std::uint8_t countBytes[kUserCountSize];
    std::uint16_t count = 0;
    if (ReadUserPointCount(countBytes, &count) == UserCountRead::Failed) return false;
    ShowPointGauge(count <= MAX_USER_POINTS ? count : -1);
    std::string question;
    if (count == 0)
        question = plat::Tr("Delete ALL User Data ?\nThe VUZUZOD holds no user points.");
    else if (count <= MAX_USER_POINTS)
        question = FillText(plat::Tr("Delete ALL User Data ?\nAll %u user points will be lost."),
                              static_cast<unsigned>(count));
    else
        question = FillText(plat::Tr("Delete ALL User Data ?\nThe VUZUZOD's count of user points (%u) is beyond "
                                       "what it can hold."),
                              static_cast<unsigned>(count));
    // Enter must not erase: Cancel is the default.
    int answer = plat::ShowMessageBox(g_app.hDlg, question.c_str(), plat::Tr("Delete User Data"),
                                      plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
    if (answer != plat::kAnswerOk) {
        ShowNotDone(plat::Tr("Nothing deleted !"));
        return true;
    }
    // The erase is one short write of the count: a stop is taken before it or not at all.
    if (g_app.bStopJob) {
        ShowErrorBox(plat::Tr("Deleting User Data was stopped. Nothing was deleted."));
        return false;
    }
    if (!SetPage(kUserPointPage)) return true;
    // Only the count goes to 0; the records stay where they are, uncounted.
    const std::uint8_t eraseBuf[kUserCountSize] = {0x00, 0x00};
    bool erased = BlockWrite(ProgressKind::UserData, RegionType::UserPoints, 0, eraseBuf, kUserCountSize, kNoStop);
    ShowPointGauge(erased ? 0 : -1);
    return true;
}

}  // namespace vz
