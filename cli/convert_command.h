// convert: a point file of one kind into another, with no device: user
// point files, database files (read only) and the map formats.
#pragma once

#include "cli/options.h"

namespace cli {

// ownRun: the run's own command, which reports its end; otherwise a step
// of another command that only gives its exit code.
int RunConvert(const Options& options, bool ownRun = true);

}  // namespace cli
