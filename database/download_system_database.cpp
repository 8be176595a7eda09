#include <cstdio>

#include "core/app_state.h"
#include "database/system_database.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

// The program is closing and waits for this job: nothing more is sent.
bool IsJobStopped() { return g_app.bStopWorker.load(); }

}  // namespace

bool DownloadSystemDatabase(const SystemDatabase& db) {
    for (int k = 1; k <= kSectorCount; ++k) {
        if (IsJobStopped()) return false;
        char caption[16];
        std::snprintf(caption, sizeof caption, "SECTOR %d/%d", k, kSectorCount);
        plat::SetDialogItemText(g_app.hDlg, res::kSectorText, caption);
        // A failed sector has reported itself; the others are still worth sending.
        if (!SetPage(static_cast<std::uint8_t>(k))) continue;
        if (IsJobStopped()) return false;
        BlockWrite(ProgressKind::SystemData, RegionType::Paged, 0, db.sectors[k - 1],
                   static_cast<std::uint16_t>(kSectorSize), &g_app.bStopWorker);
    }
    if (IsJobStopped()) return false;
    plat::SetDialogItemText(g_app.hDlg, res::kSectorText, "ALL DONE !!");
    return true;
}

}  // namespace vz
