#include "userpoints/save_user_data_as_proc.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The word the entry shows for every point, in the owner's language.
const char* AllWord() {
    // TRANSLATORS: typed by the user for "every point"; one word, upper case, as in "Enter ALL, or a number".
    return plat::TrC("number of points to save", "ALL");
}

// Letters compared without their case (ASCII only: other bytes must match).
bool IsWord(const char* p, const char* end, const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(end - p) != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// What the entry asks for: every point ("ALL" or the owner's word for it,
// in any case), or a number of
// the last points. 0 when it is neither: empty, a sign, letters, digits
// with anything after them. A number too large to hold comes back as
// 0xFFFFFFFF, so that it is refused as above the total.
std::uint32_t ReadNumberEdit(plat::WindowHandle dialog) {
    char text[256];
    plat::GetDialogItemText(dialog, res::kNumberEdit, text, sizeof text);
    const char* p = text;
    while (IsSpace(*p)) ++p;
    const char* end = p + std::strlen(p);
    while (end > p && IsSpace(end[-1])) --end;
    // The English word is taken in every language: scripts and habits type it.
    if (IsWord(p, end, "ALL") || IsWord(p, end, AllWord())) return g_app.wTotalPoints;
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
    const std::string text = FillText(plat::Tr("Total User Points : %d"), static_cast<int>(g_app.wTotalPoints));
    plat::SetDialogItemText(dialog, res::kTotalPointsText, text.c_str());
    plat::SetDialogItemText(dialog, res::kNumberEdit, AllWord());
    // What the user came to answer; typing replaces "ALL".
    plat::SetDialogFocus(dialog, res::kNumberEdit);
}

void OnSaveAs(plat::WindowHandle dialog) {
    std::uint32_t number = ReadNumberEdit(dialog);
    // An entry that is no count of points must never be taken for "all" or
    // for "none": the dialog stays open for another entry.
    if (number == 0 || number > g_app.wTotalPoints) {
        ShowErrorBox(
            FillText(plat::Tr("Please re-input the number under total number of user points\nEnter ALL, or a "
                                "number from 1 to %u."),
                       static_cast<unsigned>(g_app.wTotalPoints))
                .c_str());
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
