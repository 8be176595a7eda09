// The system database upgrade, run on a worker thread of its own.
#pragma once

#include <cstdint>

namespace vz {

// The worker's entry; tells the dialog when the job has ended. Exits with 1
// when the job went through to the download, 0 when it stopped before.
std::uint32_t SystemDataThreadProc(void* parameter);
// False when the job stopped before the download: no file, a refused file,
// a declined version, or a stop asked for by the program.
bool UpgradeSystemDataJob();

}  // namespace vz
