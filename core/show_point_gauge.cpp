/*
 * Fills the point gauge, its text and second progress bar, and keeps the shown count in
 * g_app.gaugeCount, with -1 meaning unknown.
 */
#include "core/show_point_gauge.h"

#include <cstdio>

#include "core/app_state.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

constexpr int kAreaPlaces = 819;  // 2 + 819 x 10 bytes fill the area

}  // namespace

void ShowPointGauge(int count) {
    char text[200] = "";
    if (count >= 0)
        std::snprintf(text, sizeof text, plat::Tr("%d of %d user points"), count, kAreaPlaces);
    plat::SetDialogItemText(g_app.hDlg, res::kPointGaugeText, text);
    // Clamped to 0..100: a negative count gives an empty bar, and 409 of 819 gives 409*100/819 =
    // 49 by integer division.
    int percent = count <= 0 ? 0 : count >= kAreaPlaces ? 100 : count * 100 / kAreaPlaces;
    plat::SetProgressPosition(g_app.hProgress2, percent);
    g_app.gaugeCount = count;
}

void ShowPointGaugeReplug() {
    plat::SetDialogItemText(g_app.hDlg, res::kPointGaugeText, plat::Tr(kGaugeReplugText));
    plat::SetProgressPosition(g_app.hProgress2, 0);
    g_app.gaugeCount = -1;
}

}  // namespace vz
