// What the program's exit code tells a script.
#pragma once

namespace cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;    // the job failed or was refused; its message is on stderr
constexpr int kExitUsage = 2;     // the command line was wrong
constexpr int kExitNoDevice = 3;  // no VUZUZOD found

}  // namespace cli
