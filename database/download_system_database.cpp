#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/show_not_done.h"
#include "database/system_database.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "protocol/job_progress.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

bool IsJobStopped() { return g_app.bStopJob.load(); }

void ShowStoppedAtSector(int sector) {
    // The last sector's "sent" must not stay as the job's last word.
    ShowNotDone(FillText(plat::Tr("Stopped at sector %d of %d !"), sector, kSectorCount).c_str());
}

// A sector that could not be sent: the device is gone or does not answer,
// and whatever follows would fail the same way, one box each. The database
// on the device is now part new, part old.
void ShowDownloadStopped(int sector) {
    ShowStoppedAtSector(sector);
    ShowErrorBox(FillText(plat::Tr("The System Data download stopped at sector %d of %d.\nThe VUZUZOD needs the "
                                     "whole download again: re-plug it and press System Data."),
                            sector, kSectorCount)
                     .c_str());
}

// Stopped on request (EXIT, the program closing, a signal) once the device
// is in upgrade mode: whatever it holds now is not a whole database.
void ShowDownloadStoppedOnRequest(int sector) {
    ShowStoppedAtSector(sector);
    ShowErrorBox(plat::Tr("The System Data download was stopped.\nThe VUZUZOD needs the whole download again: "
                          "re-plug it and press System Data."));
}

bool SendSectors(const SystemDatabase& db) {
    for (int k = 1; k <= kSectorCount; ++k) {
        if (IsJobStopped()) {
            ShowDownloadStoppedOnRequest(k);
            return false;
        }
        const std::string caption = FillText(plat::Tr("SECTOR %d/%d"), k, kSectorCount);
        plat::SetDialogItemText(g_app.hDlg, res::kSectorText, caption.c_str());
        // A sector's end is not the job's: the owner is told not to unplug
        // until "Finished !", so it is shown once, after the last check.
        const std::string sentCaption = FillText(plat::Tr("Sector %d of %d sent"), k, kSectorCount);
        // The seven sectors are one job on the bar: it rises once, from 0 to 100.
        BeginJobProgress(static_cast<std::uint32_t>((k - 1) * kSectorSize), kSectorCount * kSectorSize);
        const bool sent = SetPage(static_cast<std::uint8_t>(k)) &&
                          BlockWrite(ProgressKind::SystemData, RegionType::Paged, 0, db.sectors[k - 1],
                                     static_cast<std::uint16_t>(kSectorSize), &g_app.bStopJob, sentCaption.c_str());
        if (!sent) {
            if (IsJobStopped())
                ShowDownloadStoppedOnRequest(k);
            else
                ShowDownloadStopped(k);
            return false;
        }
    }
    // Every sector went and was checked: a stop asked for now comes too late
    // to matter, and the download is whole.
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr(kBlockFinished));
    plat::SetDialogItemText(g_app.hDlg, res::kSectorText, plat::Tr("ALL DONE !!"));
    return true;
}

}  // namespace

bool DownloadSystemDatabase(const SystemDatabase& db) {
    const bool sent = SendSectors(db);
    EndJobProgress();
    return sent;
}

}  // namespace vz
