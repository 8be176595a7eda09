// The error box through which every part of the program reports a failure.
#pragma once

namespace vz {

// A box owned by the main dialog, titled "Error", with the exclamation icon and OK.
void ShowErrorBox(const char* text);

}  // namespace vz
