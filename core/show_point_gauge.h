// The user point gauge of the main dialog: how many of the area's places
// the linked device holds, as last read or written.
#pragma once

namespace vz {

// count < 0: nothing known (no link, or a link not yet asked).
void ShowPointGauge(int count);

}  // namespace vz
