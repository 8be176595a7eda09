#include "database/database_file.h"

#include "core/app_state.h"
#include "platform/ui.h"

namespace vz {

void ShowUpgradeRemark() {
    plat::ShowMessageBox(g_app.hDlg,
                         "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.",
                         "IMPORTANT REMARK!", plat::kBoxOk);
}

}  // namespace vz
