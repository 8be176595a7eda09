// The dialog programs' support log: one small text file for each run, in
// the user's own folder for such state (Linux: $XDG_STATE_HOME, else
// ~/.local/state; Windows: %LOCALAPPDATA%), under vuzuzod-toolbox/logs.
// Implemented by platform/posix and platform/win32.
//
// A log is a help, never a condition: every call here fails in silence, and
// none waits for anything but the small write it makes.
#pragma once

#include <cstdint>

namespace plat {

struct SupportLog;
using SupportLogHandle = SupportLog*;

// The folder and file names of the logs, below the user's state folder.
constexpr const char* kSupportLogFolder = "vuzuzod-toolbox/logs";

// Makes the folder where it is missing and a new file for this run, named
// after the program, the time and the process, and then removes that
// program's oldest logs until keepRuns are left, this run's among them.
// Folders and file get the rights the umask leaves, as any new file.
// Null when no file could be made.
SupportLogHandle OpenSupportLog(const char* programName, int keepRuns);
// Adds the bytes at the end in one write; false when they could not all be written.
bool AppendSupportLog(SupportLogHandle log, const char* text, std::uint32_t length);
// Null does nothing.
void CloseSupportLog(SupportLogHandle log);

// The operating system and its version, in a few words (no names of the
// machine or its user), cut to fit size.
void DescribeSystem(char* text, std::uint32_t size);

}  // namespace plat
