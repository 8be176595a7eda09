#include "app/device_job_lock.h"

#include <string>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "platform/hid.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/commands.h"

namespace vz {

namespace {

// Why the last look at the lock found it one this program may not take; empty when it was held.
std::string lockRefusal;

// True when the lock is taken into *lock or there is no device to lock;
// false when another program has it or it cannot be taken. A lock that
// cannot be taken may well be held: going on could put two programs on
// the device at once.
bool TakeJobLock(plat::DeviceJobLockHandle* lock) {
    char refusal[512] = "";
    const plat::JobLockResult result = plat::TakeDeviceJobLock(g_app.devicePath, lock, refusal, sizeof refusal);
    lockRefusal = refusal;
    switch (result) {
        case plat::JobLockResult::Taken:
        // No device to lock: the job meets the missing device itself and says so.
        case plat::JobLockResult::Unavailable: return true;
        case plat::JobLockResult::Refused:
        case plat::JobLockResult::Busy: break;
    }
    return false;
}

}  // namespace

std::string DeviceBusyText() {
    std::string text = plat::Tr(kDeviceBusyText);
    // TRANSLATORS: %s is the system's reason why the device's job lock was refused.
    if (!lockRefusal.empty()) text += "\n" + FillText(plat::Tr("Job lock: %s"), lockRefusal.c_str());
    return text;
}

void ShowDeviceBusy() {
    plat::ShowMessageBox(g_app.hDlg, DeviceBusyText().c_str(), plat::Tr("INFORMATION"), plat::kBoxIconExclamation);
}

bool ClaimDeviceForJob() {
    if (g_app.hJobLock) return true;  // this program's job has it already
    if (TakeJobLock(&g_app.hJobLock)) return true;
    ShowDeviceBusy();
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

bool ReadLinkModeWhenFree() {
    plat::DeviceJobLockHandle lock = nullptr;
    // This program's own job may ask; another program's job would lose its transfer.
    if (!g_app.hJobLock && !TakeJobLock(&lock)) {
        g_app.bDeviceBusy = true;
        g_app.linkMode = LinkMode::Unlinked;
        g_app.lastModeCode = -1;
        return false;
    }
    g_app.bDeviceBusy = false;
    const bool read = ReadLinkMode();
    if (lock) plat::ReleaseDeviceJobLock(lock);
    return read;
}

}  // namespace vz
