// The error box through which every part of the program reports a failure.
#pragma once

#include <cstdint>

namespace vz {

// A box owned by the main dialog, titled "Error", with the exclamation icon and OK.
void ShowErrorBox(const char* text);

// A box owned by the main dialog, titled "INFORMATION", with the information
// icon and OK: for a state of the device that is normal, not a failure.
void ShowInfoBox(const char* text);

// The error box for a file call that failed: our words, then which file and
// the system's reason for error (a plat::LastError() value) on a line of their own.
void ShowFileErrorBox(const char* text, const char* path, std::uint32_t error);

}  // namespace vz
