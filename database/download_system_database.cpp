#include <cstdio>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "database/system_database.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

// The program is closing and waits for this job: nothing more is sent.
bool IsJobStopped() { return g_app.bStopWorker.load(); }


// A sector that could not be sent: the device is gone or does not answer,
// and whatever follows would fail the same way, one box each. The database
// on the device is now part new, part old.
void ShowDownloadStopped(int sector) {
    char text[200];
    // The last sector's "Finished !" must not stay as the job's last word.
    std::snprintf(text, sizeof text, "Stopped at sector %d of %d !", sector, kSectorCount);
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, text);
    std::snprintf(text, sizeof text,
                  "The System Data download stopped at sector %d of %d.\nThe VUZUZOD needs the whole download "
                  "again: re-plug it and press System Data.",
                  sector, kSectorCount);
    ShowErrorBox(text);
}

}  // namespace

bool DownloadSystemDatabase(const SystemDatabase& db) {
    for (int k = 1; k <= kSectorCount; ++k) {
        if (IsJobStopped()) return false;
        char caption[16];
        std::snprintf(caption, sizeof caption, "SECTOR %d/%d", k, kSectorCount);
        plat::SetDialogItemText(g_app.hDlg, res::kSectorText, caption);
        bool sent = SetPage(static_cast<std::uint8_t>(k));
        if (IsJobStopped()) return false;
        sent = sent && BlockWrite(ProgressKind::SystemData, RegionType::Paged, 0, db.sectors[k - 1],
                                  static_cast<std::uint16_t>(kSectorSize), &g_app.bStopWorker);
        if (IsJobStopped()) return false;
        if (!sent) {
            ShowDownloadStopped(k);
            return false;
        }
    }
    if (IsJobStopped()) return false;
    plat::SetDialogItemText(g_app.hDlg, res::kSectorText, "ALL DONE !!");
    return true;
}

}  // namespace vz
