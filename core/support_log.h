// The support log of the dialog programs: what each run showed the owner
// (every box with its title, every status text), the device it linked and
// each job with its outcome, in a small file per run (the last few runs
// kept) and in memory for "Copy details". Nothing in it may stop or slow a
// job: a log that cannot be written is left unwritten, without a word.
#pragma once

#include <cstdint>
#include <string>

#include "platform/translation.h"
#include "platform/types.h"

namespace vz {

constexpr int kSupportLogRuns = 5;

// The system command of the "Copy details" item in the window's menu.
constexpr std::uintptr_t kCopyDetailsCommand = 0x0010;
// TRANSLATORS: an item of the window's menu (on Windows its system menu,
// beside Restore, Move, Size, Minimize, Maximize and Close); & marks its
// access key: a letter those items do not use in the language.
constexpr const char* kCopyDetailsItem = N_("Copy &details");

// Begins this run's record: the program, its version (the caption it
// shows) and the system, then whatever is shown. A file is kept only for a
// program with a name (g_app.programName); the record in memory is kept in
// any case.
void StartSupportLog(const char* caption);
// Ends the run's record and closes its file.
void EndSupportLog();

// A job begins; what follows, until the next one begins, is its part of the log.
void LogJobStart(const char* job);
enum class JobOutcome { Ended, NotCompleted, Stopped, Refused };
// The job's end, with the last status text it left.
void LogJobEnd(JobOutcome outcome);

// The device linked now (its path) or none, when that changed.
void LogDeviceLink();

// The run's heading and the last job's part of the log (the whole run so
// far when no job has run yet), as "Copy details" gives them.
std::string SupportDetails();
// Puts SupportDetails on the clipboard.
void CopySupportDetails(plat::WindowHandle owner);

}  // namespace vz
