// Dialog 101, the program's main window: its buttons run the jobs, and it
// keeps the link in step with the devices that come and go.
#pragma once

#include <cstdint>

#include "platform/translation.h"
#include "platform/types.h"
#include "platform/ui.h"

namespace vz {

// The window's caption, in English as the support log names the program; shown through plat::Tr.
constexpr const char* kMainCaption = N_("Korvante PC software Ver 3.1");

std::intptr_t MainDialogProc(plat::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);

}  // namespace vz
