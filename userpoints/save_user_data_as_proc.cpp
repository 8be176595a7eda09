#include "userpoints/save_user_data_as_proc.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal digits of the edit field. A number too large to hold
// comes back as 0xFFFFFFFF, so that it is refused as above the total rather
// than read as 0 and silently taken for "save nothing".
std::uint32_t ReadNumberEdit(plat::WindowHandle dialog) {
    char text[64];
    plat::GetDialogItemText(dialog, res::kNumberEdit, text, sizeof text);
    std::uint32_t number = 0;
    for (const char* p = text; IsDecimalDigit(*p); ++p) {
        number = number * 10 + static_cast<std::uint32_t>(*p - '0');
        if (number > 0xFFFF) return 0xFFFFFFFFu;
    }
    return number;
}

void OpenSaveUserDataAs(plat::WindowHandle dialog) {
    char text[64];
    std::snprintf(text, sizeof text, "Total User Points : %d", static_cast<int>(g_app.wTotalPoints));
    plat::SetDialogItemText(dialog, res::kTotalPointsText, text);
    plat::SetDialogItemText(dialog, res::kNumberEdit, "ALL");
}

void OnSaveAs(plat::WindowHandle dialog) {
    // Only the first character decides between "everything" and a number.
    char first[3];
    plat::GetDialogItemText(dialog, res::kNumberEdit, first, sizeof first);
    if (!IsDecimalDigit(first[0])) {
        g_app.wChosenPoints = g_app.wTotalPoints;
        plat::EndDialog(dialog, 0);
        return;
    }
    std::uint32_t number = ReadNumberEdit(dialog);
    if (number > g_app.wTotalPoints) {
        // The dialog stays open for another entry; the refused number is not kept.
        ShowErrorBox("Please re-input the number under total number of user points");
        return;
    }
    g_app.wChosenPoints = static_cast<std::uint16_t>(number);
    plat::EndDialog(dialog, 0);
}

}  // namespace

std::intptr_t SaveUserDataAsProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t) {
    switch (message) {
        case plat::kMsgInitDialog: OpenSaveUserDataAs(dialog); return true;
        case plat::kMsgCommand:
            switch (wParam & 0xFFFF) {
                case res::kSaveAsButton: OnSaveAs(dialog); return true;
                case res::kCancelButton: plat::EndDialog(dialog, 0); return true;
                default: return false;
            }
        case plat::kMsgSysCommand:
            if (wParam != plat::kSysCommandClose) return false;
            plat::EndDialog(dialog, 0);
            return true;
        default: return false;
    }
}

}  // namespace vz
