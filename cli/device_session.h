// Running a device command as the dialog runs it: start-up as the program's
// entry does, dialog 101 opened without a window, the job's button pressed.
#pragma once

#include "cli/options.h"

namespace cli {

// The exit code of a device command (status, firmware, database and the
// user point commands) on whatever device platform/hid.h reaches.
int RunDeviceCommand(const Options& options);

}  // namespace cli
