/*
 * Keeps a job's byte counts in g_app so that a job of several blocks reports as one. While the job
 * total is zero, each block counts as its own job and the getters fall back to the block's own
 * numbers. The clock restarts only at a job's first block, and the time left is the pace so far,
 * stretched over the bytes still to go.
 */
#include "protocol/job_progress.h"

#include <chrono>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "platform/translation.h"

namespace vz {

namespace {

std::uint64_t Now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

void BeginJobProgress(std::uint32_t bytesBefore, std::uint32_t jobBytes) {
    g_app.jobBytesBefore = bytesBefore;
    g_app.jobBytesTotal = jobBytes;
}

void EndJobProgress() { BeginJobProgress(0, 0); }

std::uint32_t JobBytesDone(std::uint32_t done) { return g_app.jobBytesTotal ? g_app.jobBytesBefore + done : done; }

std::uint32_t JobBytes(std::uint32_t length) { return g_app.jobBytesTotal ? g_app.jobBytesTotal : length; }

void StartJobClock() {
    // Later blocks of a multi-block job keep the clock, so the pace covers the whole job.
    if (g_app.jobBytesTotal == 0 || g_app.jobBytesBefore == 0) g_app.jobStartedMs = Now();
}

std::uint64_t JobMilliseconds() { return Now() - g_app.jobStartedMs; }

int EstimateSecondsLeft(std::uint64_t elapsedMs, std::uint32_t done, std::uint32_t total) {
    if (total == 0 || done >= total || elapsedMs < 2000 || static_cast<std::uint64_t>(done) * 20 < total) return -1;
    // For example, 4000 ms for 100 of 400 bytes gives 4000 × 300 / 100 / 1000 = 12 s.
    const double left = static_cast<double>(elapsedMs) * (total - done) / done / 1000.0;
    return static_cast<int>(left + 0.5);
}

std::string TimeLeftText(int seconds) {
    if (seconds < 0) return "";
    // Shown after the caption's own words, one blank apart.
    if (seconds < 90) return " " + FillText(plat::Tr("(about %d s left)"), seconds < 1 ? 1 : seconds);
    // Rounds to the nearest minute: 150 s gives 180 / 60 = 3 min.
    return " " + FillText(plat::Tr("(about %d min left)"), (seconds + 30) / 60);
}

}  // namespace vz
