// Dialog 116, "Save User Data As": asks how many of the last user points
// to save. Reads g_app.wTotalPoints and leaves the answer in
// g_app.wChosenPoints; 0 or a value above the total means nothing.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace vz {

std::intptr_t SaveUserDataAsProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam);

}  // namespace vz
