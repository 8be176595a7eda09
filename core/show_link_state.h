// The link indicator of the main dialog: the link and mode texts and the
// five job buttons, shown by whoever changes the link or learns the mode.
#pragma once

#include <cstdint>

#include "platform/translation.h"
#include "platform/types.h"

namespace vz {

// The mode caption while another program's job has the device.
inline constexpr const char* kDeviceBusyModeText = N_("IN USE BY ANOTHER PROGRAM");

void ShowLinkState(plat::WindowHandle window, std::int32_t linked);
// The five job buttons alone: enabled when the device is linked and no job runs.
void ShowJobButtons(plat::WindowHandle window, std::int32_t linked);

// What the program bound to the simulated VUZUZOD adds to its caption and
// link text, and shows in place of the maker's web address. Stored in
// English: whoever shows one puts it through plat::Tr.
constexpr const char* kSimulatedMark = N_(" (simulated)");
constexpr const char* kSimulatedNotice = N_("Simulated VUZUZOD: no real VUZUZOD is being touched.");

}  // namespace vz
