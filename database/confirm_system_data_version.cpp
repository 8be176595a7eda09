#include "core/app_state.h"
#include "core/fill_text.h"
#include "database/database_file.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

bool ConfirmSystemDataVersion(const DatabaseHeader& header) {
    const std::string versionText = FillText(plat::Tr(kSystemDataVersionFormat), header.day, header.month,
                                               2000 + header.year, header.hour, header.minute, header.second);
    // The version stays on the dialog whatever the user answers, so that it
    // can be compared with the device's after a cancel.
    plat::SetDialogItemText(g_app.hDlg, res::kVersionText, versionText.c_str());
    int answer = plat::ShowMessageBox(g_app.hDlg, versionText.c_str(), plat::Tr("Upgrade System Data"),
                                      plat::kBoxOkCancel | plat::kBoxIconInformation);
    return answer != plat::kAnswerCancel;
}

}  // namespace vz
