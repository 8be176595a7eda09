#include "core/show_error_box.h"

#include "core/app_state.h"
#include "platform/ui.h"

namespace vz {

// Owned by the main dialog (none before it opens), so that the dialog is
// disabled while the box is up and the box cannot hide behind it.
void ShowErrorBox(const char* text) {
    plat::ShowMessageBox(g_app.hDlg, text, "Error", plat::kBoxIconExclamation);
}

}  // namespace vz
