// Running a device command as the dialog runs it: start-up as the program's
// entry does, dialog 101 opened without a window, the job's button pressed.
#pragma once

#include <optional>
#include <string>

#include "cli/job_report.h"
#include "cli/options.h"

namespace cli {

// The exit code of a device command (status, firmware, database and the
// user point commands) on whatever device platform/hid.h reaches; its file
// dialogs answer filePath. What it did goes into the report.
int RunDeviceCommand(const Options& options, const std::optional<std::string>& filePath, Report* report);

}  // namespace cli
