#include "userpoints/user_point_file.h"

#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "userpoints/user_point_area.h"

namespace vz {

bool CheckUserPointTotal(std::uint32_t total) {
    if (total <= MAX_USER_POINTS) return true;
    ShowErrorBox(plat::Tr(kExceedText));
    return false;
}

bool ChooseUserPointsToWrite(std::uint16_t existing, std::uint32_t* newCount) {
    const std::uint32_t inFile = *newCount;
    if (g_app.wFirstPoints != 0 && *newCount > g_app.wFirstPoints) *newCount = g_app.wFirstPoints;
    if (existing + *newCount <= MAX_USER_POINTS) return true;

    const unsigned room = existing < MAX_USER_POINTS ? MAX_USER_POINTS - existing : 0;
    // A text file beyond staging was read only up to one record past it.
    // TRANSLATORS: stands for the count in "The file has %s user points".
    std::string has = inFile > kUserPointStagingRecords
                          ? FillText(plat::Tr("more than %u"), static_cast<unsigned>(kUserPointStagingRecords))
                          : std::to_string(inFile);
    if (*newCount < inFile)
        has += " " + FillText(plat::Tr("(the first %u of them asked for)"), static_cast<unsigned>(*newCount));
    // The box's first line is the refusal's own words; the numbers follow, one sentence each.
    std::string text =
        std::string(plat::Tr(kExceedText)) + "\n" +
        FillText(plat::Tr("The file has %s user points; the VUZUZOD holds %u of %u and has room for %u "
                            "more.\nNothing was written."),
                   has.c_str(), static_cast<unsigned>(existing), static_cast<unsigned>(MAX_USER_POINTS), room);
    if (room == 0 || g_app.bNoFirstPointsOffer) {
        ShowErrorBox(text.c_str());
        return false;
    }
    text +=
        "\n\n" + FillText(plat::Tr("Write the first %u points of the file instead? Cancel writes nothing."), room);
    const int answer = plat::ShowMessageBox(g_app.hDlg, text.c_str(), plat::Tr("Write User Data"),
                                            plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel);
    if (answer != plat::kAnswerOk) return false;
    *newCount = room;
    return true;
}

}  // namespace vz
