// convert: a point file of one kind into another, with no device: user
// point files, database files (read only) and the map formats.
#pragma once

#include "cli/options.h"

namespace cli {

int RunConvert(const Options& options);

}  // namespace cli
