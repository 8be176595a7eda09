// The user point gauge of the main dialog: how many of the area's places
// the linked device holds, as last read or written.
#pragma once

#include "platform/translation.h"

namespace vz {

// count < 0: nothing known (no link, or a link not yet asked).
void ShowPointGauge(int count);

// In upgrade mode the device does not answer for its user points until it
// is re-plugged: the gauge says so rather than stay empty.
constexpr const char* kGaugeReplugText = N_("Re-plug to read points");
void ShowPointGaugeReplug();

}  // namespace vz
