#include "app/device_job_lock.h"

#include <string>

#include "core/app_state.h"
#include "platform/hid.h"
#include "platform/ui.h"

namespace vz {

bool ClaimDeviceForJob() {
    if (g_app.hJobLock) return true;  // this program's job has it already
    char refusal[512] = "";
    switch (plat::TakeDeviceJobLock(g_app.devicePath, &g_app.hJobLock, refusal, sizeof refusal)) {
        case plat::JobLockResult::Taken:
        // No device to lock: the job meets the missing device itself and says so.
        case plat::JobLockResult::Unavailable: return true;
        // A lock this program may not take may well be held: going on could
        // put two jobs on the device at once.
        case plat::JobLockResult::Refused:
        case plat::JobLockResult::Busy: break;
    }
    std::string text =
        "The VUZUZOD is busy: another program is running a job on it, so nothing was done.\n"
        "Wait until that job has ended, then try again.";
    if (refusal[0]) text += std::string("\nJob lock: ") + refusal;
    plat::ShowMessageBox(g_app.hDlg, text.c_str(), "INFORMATION", plat::kBoxIconExclamation);
    return false;
}

bool ClaimDeviceQuietly() {
    if (g_app.hJobLock) return true;
    char refusal[512] = "";
    const plat::JobLockResult taken = plat::TakeDeviceJobLock(g_app.devicePath, &g_app.hJobLock, refusal, sizeof refusal);
    return taken == plat::JobLockResult::Taken || taken == plat::JobLockResult::Unavailable;
}

void ReleaseDeviceClaim() {
    plat::ReleaseDeviceJobLock(g_app.hJobLock);
    g_app.hJobLock = nullptr;
}

}  // namespace vz
