#include "app/device_job_lock.h"

#include "core/app_state.h"
#include "platform/hid.h"
#include "platform/ui.h"

namespace vz {

bool ClaimDeviceForJob() {
    if (g_app.hJobLock) return true;  // this program's job has it already
    switch (plat::TakeDeviceJobLock(g_app.devicePath, &g_app.hJobLock)) {
        case plat::JobLockResult::Taken:
        case plat::JobLockResult::Unavailable: return true;
        case plat::JobLockResult::Busy: break;
    }
    plat::ShowMessageBox(g_app.hDlg,
                         "The VUZUZOD is busy: another program is running a job on it, so nothing was done.\n"
                         "Wait until that job has ended, then try again.",
                         "INFORMATION", plat::kBoxIconExclamation);
    return false;
}

void ReleaseDeviceClaim() {
    plat::ReleaseDeviceJobLock(g_app.hJobLock);
    g_app.hJobLock = nullptr;
}

}  // namespace vz
