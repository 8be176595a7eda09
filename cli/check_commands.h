// check-firmware, check-database and check-points: a file read exactly as
// its job reads it, with no device, and what the device would receive.
#pragma once

#include "cli/options.h"

namespace cli {

int RunCheckCommand(const Options& options);

}  // namespace cli
