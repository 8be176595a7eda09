// The progress of a whole job: a job of several blocks (the seven database
// sectors) shows them as one, and a time left once the pace is known.
#pragma once

#include <cstdint>
#include <string>

namespace vz {

// The job's bytes sent before the block that starts now and the job's whole
// length; BeginJobProgress(0, 0) (and every job's start) makes each block a
// job of its own. The clock of the time left starts with the job's first block.
void BeginJobProgress(std::uint32_t bytesBefore, std::uint32_t jobBytes);
void EndJobProgress();

// The job's bytes done when `done` of `length` of the block that runs are.
std::uint32_t JobBytesDone(std::uint32_t done);
std::uint32_t JobBytes(std::uint32_t length);
// The clock of the time left starts (block start, or job start).
void StartJobClock();
std::uint64_t JobMilliseconds();

// Seconds left at this pace, or -1 while it cannot be told: too early (less
// than 2 s gone or 5 % done) or already done.
int EstimateSecondsLeft(std::uint64_t elapsedMs, std::uint32_t done, std::uint32_t total);
// " (about 7 s left)", " (about 3 min left)", or "" for -1.
std::string TimeLeftText(int seconds);

}  // namespace vz
