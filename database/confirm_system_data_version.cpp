#include <cstdio>

#include "core/app_state.h"
#include "database/database_file.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

bool ConfirmSystemDataVersion(const DatabaseHeader& header) {
    char versionText[64];
    std::snprintf(versionText, sizeof versionText, "System Data Version : %d/%d/%d - %d:%d:%d", header.day,
                  header.month, 2000 + header.year, header.hour, header.minute, header.second);
    // The version stays on the dialog whatever the user answers, so that it
    // can be compared with the device's after a cancel.
    plat::SetDialogItemText(g_app.hDlg, res::kVersionText, versionText);
    int answer = plat::ShowMessageBox(g_app.hDlg, versionText, "Upgrade System Data",
                                      plat::kBoxOkCancel | plat::kBoxIconInformation);
    return answer != plat::kAnswerCancel;
}

}  // namespace vz
