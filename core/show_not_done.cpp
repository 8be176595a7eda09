/*
 * Replaces a job's signs of success on the dialog: the status line and the bar always, and the
 * version line only in ShowNotSent.
 */
#include "core/show_not_done.h"

#include "core/app_state.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

void ShowNotDone(const char* status) {
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, status);
    plat::SetProgressPosition(g_app.hProgress, 0);
}

void ShowNotSent(const char* status) {
    ShowNotDone(status);
    plat::SetDialogItemText(g_app.hDlg, res::kVersionText, "");
}

}  // namespace vz
