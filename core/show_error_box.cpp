#include "core/show_error_box.h"

#include <string>

#include "core/app_state.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

// Owned by the main dialog (none before it opens), so that the dialog is
// disabled while the box is up and the box cannot hide behind it.
void ShowErrorBox(const char* text) {
    plat::ShowMessageBox(g_app.hDlg, text, plat::Tr("Error"), plat::kBoxIconExclamation);
}

void ShowInfoBox(const char* text) {
    plat::ShowMessageBox(g_app.hDlg, text, plat::Tr("INFORMATION"), plat::kBoxIconInformation);
}

void ShowFileErrorBox(const char* text, const char* path, std::uint32_t error) {
    char reason[200];
    plat::DescribeFileError(error, reason, sizeof reason);
    std::string message = std::string(text) + "\n" + path + ": " + reason;
    ShowErrorBox(message.c_str());
}

}  // namespace vz
