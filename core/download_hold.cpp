/*
 * Records which download runs in one atomic, and holds the session and keeps the machine awake
 * from its begin to its end.
 */
#include "core/download_hold.h"

#include <atomic>

#include "core/app_state.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

namespace {

std::atomic<DownloadKind> runningDownload{DownloadKind::None};

// What the system's shutdown screen and the sleep inhibitor list show.
const char* HoldReason(DownloadKind kind) {
    return kind == DownloadKind::Software ? plat::Tr("Downloading Software to the VUZUZOD: it would need the whole "
                                                     "download again if stopped now.")
                                          : plat::Tr("Downloading System Data to the VUZUZOD: it would need the whole "
                                                     "download again if stopped now.");
}

}  // namespace

void BeginDownload(DownloadKind kind) {
    // None neither records a download nor takes a hold.
    if (kind == DownloadKind::None) return;
    runningDownload = kind;
    plat::HoldSessionForDownload(g_app.hDlg, HoldReason(kind));
}

void EndDownload() {
    // The exchange clears the record first, so a second call, or one with no download begun,
    // releases nothing.
    if (runningDownload.exchange(DownloadKind::None) == DownloadKind::None) return;
    plat::ReleaseSessionHold(g_app.hDlg);
}

DownloadKind RunningDownload() { return runningDownload.load(); }

}  // namespace vz
