#include "database/upgrade_system_data.h"

#include "app/app_state.h"
#include "app/main_dialog.h"
#include "platform/ui.h"

namespace vz {

std::uint32_t SystemDataThreadProc(void*) {
    // No other worker starts before this one has ended, so the serial stays ours.
    std::uint32_t serial = g_app.workerSerial;
    UpgradeSystemDataJob();
    plat::PostDialogMessage(g_app.hDlg, WM_WORKER_DONE, serial, 0);
    return 1;
}

// Not built yet: the job does nothing.
void UpgradeSystemDataJob() {}

}  // namespace vz
