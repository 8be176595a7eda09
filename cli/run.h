// The program: the command line in, the exit code out.
#pragma once

#include <string>

#include "cli/job_report.h"
#include "platform/hid.h"

namespace cli {

int Run(int argc, char** argv);

// A device command on the device at path, which the backend reaches; the
// system sees that device only.
int RunOnOneDevice(const Options& options, const plat::HidBackend& backend, const std::string& path, Report* report);

}  // namespace cli
