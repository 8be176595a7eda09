#include "database/upgrade_system_data.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/app_state.h"
#include "core/dialog_messages.h"
#include "core/download_hold.h"
#include "core/replug_request.h"
#include "core/show_error_box.h"
#include "core/show_link_state.h"
#include "core/show_not_done.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "device/device_link.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/commands.h"

namespace vz {

std::uint32_t SystemDataThreadProc(void*) {
    // No other worker starts before this one has ended, so the serial stays ours.
    std::uint32_t serial = g_app.workerSerial;
    bool sent = UpgradeSystemDataJob();
    plat::PostDialogMessage(g_app.hDlg, WM_WORKER_DONE, serial, 0);
    return sent ? 1 : 0;
}

bool UpgradeSystemDataJob() {
    char szFile[kDatabasePathSize];
    char FileExt[kFileExtSize];
    if (!SelectDatabaseFile(szFile, FileExt)) return false;
    // Closed on every way out from here on.
    TextFile file = OpenDatabaseFile(szFile);
    if (!file) return false;
    // Value-initialised: all seven sectors and the packing state start at zero.
    auto db = std::make_unique<SystemDatabase>();
    DatabaseHeader header;
    switch (ReadDatabaseHeader(file.get(), FileExt, &header)) {
        case HeaderOutcome::Ok: break;
        case HeaderOutcome::UnknownForm: return false;
        case HeaderOutcome::BadHeader: ShowBadDatabaseHeader(szFile); return false;
    }
    // The whole file is read and checked (every record, the sectors' room)
    // before the owner is warned or asked anything: a file that will be
    // refused must not first ask to be sent. Declined or refused, the file's
    // version must not stay where the device's would be read.
    if (!PackSystemDatabase(file.get(), header, db.get())) {
        ShowNotSent(plat::Tr("System Data not sent !"));
        return false;
    }
    ShowUpgradeRemark();
    if (!ConfirmSystemDataVersion(header)) {
        ShowNotSent(plat::Tr("System Data not sent !"));
        return false;
    }
    // Only now, with the whole file read and confirmed, may the device leave
    // user data mode.
    if (g_app.bStopJob) {
        ShowNotSent(plat::Tr("System Data not sent !"));
        ShowErrorBox(plat::Tr("The System Data download was stopped before it began.\nNothing was sent."));
        return false;
    }
    BeginDownload(DownloadKind::SystemData);
    if (!EnterUpgradeMode()) {
        ShowNotSent(plat::Tr("System Data not sent !"));
        return false;
    }
    MarkReplugNeeded();
    ShowLinkState(g_app.hDlg, IsDeviceOpen());
    if (!DownloadSystemDatabase(*db)) return false;
    ShowReplugBox(plat::Tr("Upgrade System Data"));
    return true;
}

}  // namespace vz
