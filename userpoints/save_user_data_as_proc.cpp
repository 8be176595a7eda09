#include "userpoints/save_user_data_as_proc.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// What the entry asks for: every point ("ALL", in any case), or a number of
// the last points. 0 when it is neither: empty, a sign, letters, digits
// with anything after them. A number too large to hold comes back as
// 0xFFFFFFFF, so that it is refused as above the total.
std::uint32_t ReadNumberEdit(plat::WindowHandle dialog) {
    char text[64];
    plat::GetDialogItemText(dialog, res::kNumberEdit, text, sizeof text);
    const char* p = text;
    while (IsSpace(*p)) ++p;
    const char* end = p + std::strlen(p);
    while (end > p && IsSpace(end[-1])) --end;
    if (end - p == 3 && std::toupper(static_cast<unsigned char>(p[0])) == 'A' &&
        std::toupper(static_cast<unsigned char>(p[1])) == 'L' && std::toupper(static_cast<unsigned char>(p[2])) == 'L')
        return g_app.wTotalPoints;
    if (p == end) return 0;
    std::uint32_t number = 0;
    for (; p != end; ++p) {
        if (!IsDecimalDigit(*p)) return 0;
        number = number * 10 + static_cast<std::uint32_t>(*p - '0');
        if (number > 0xFFFF) number = 0xFFFFFFFFu;
        if (number == 0xFFFFFFFFu) break;
    }
    return number;
}

void OpenSaveUserDataAs(plat::WindowHandle dialog) {
    char text[64];
    std::snprintf(text, sizeof text, "Total User Points : %d", static_cast<int>(g_app.wTotalPoints));
    plat::SetDialogItemText(dialog, res::kTotalPointsText, text);
    plat::SetDialogItemText(dialog, res::kNumberEdit, "ALL");
    // What the user came to answer; typing replaces "ALL".
    plat::SetDialogFocus(dialog, res::kNumberEdit);
}

void OnSaveAs(plat::WindowHandle dialog) {
    std::uint32_t number = ReadNumberEdit(dialog);
    // An entry that is no count of points must never be taken for "all" or
    // for "none": the dialog stays open for another entry.
    if (number == 0 || number > g_app.wTotalPoints) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Please re-input the number under total number of user points\nEnter ALL, or a number from 1 "
                      "to %u.",
                      static_cast<unsigned>(g_app.wTotalPoints));
        ShowErrorBox(text);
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
