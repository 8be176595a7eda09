// A job that was cancelled or refused leaves no word of success behind: no
// "Done", no full bar and no file's version where the device's would stand.
#pragma once

namespace vz {

// Puts `status` (what did not happen) on the status line and empties the bar.
void ShowNotDone(const char* status);
// As ShowNotDone, and takes away the version the job showed from its file.
void ShowNotSent(const char* status);

}  // namespace vz
