/*
 * Warns the owner, in an OK box over the dialog, to keep the USB cable in until the display shows
 * the job finished.
 */
#include "database/database_file.h"

#include "core/app_state.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

void ShowUpgradeRemark() {
    plat::ShowMessageBox(
        g_app.hDlg,
        plat::Tr("Please do NOT unplug the USB cable until the message <Finished!> appears in the display."),
        plat::Tr("IMPORTANT REMARK!"), plat::kBoxOk);
}

}  // namespace vz
