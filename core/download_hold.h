// A download to the device runs: from the moment its job asks the device
// into upgrade mode until the job has ended. Meanwhile the machine is kept
// awake and the session is held, and closing the program asks first.
#pragma once

#include <cstdint>

namespace vz {

enum class DownloadKind : std::uint8_t {
    None = 0,
    Software = 1,
    SystemData = 2,
};

// From the job's own thread, before anything of the download is sent.
void BeginDownload(DownloadKind kind);
// When the job has ended, whichever way; does nothing when none runs.
void EndDownload();
DownloadKind RunningDownload();

}  // namespace vz
