// The system database upgrade, run on a worker thread of its own.
#pragma once

#include <cstdint>

namespace vz {

// The worker's entry; tells the dialog when the job has ended, and exits with 1.
std::uint32_t SystemDataThreadProc(void* parameter);
void UpgradeSystemDataJob();

}  // namespace vz
