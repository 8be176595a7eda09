/*
 * Sets the flag that keeps the link indicator asking for a re-plug, and shows the re-plug box.
 */
#include "core/replug_request.h"

#include "core/app_state.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

void MarkReplugNeeded() { g_app.bReplugNeeded = true; }

void ShowReplugBox(const char* title) {
    plat::ShowMessageBox(g_app.hDlg, plat::Tr(kReplugText), plat::Tr(title), plat::kBoxOk | plat::kBoxIconInformation);
}

}  // namespace vz
