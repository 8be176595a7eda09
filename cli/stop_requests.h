// What a stop signal means for the run: SIGTERM and SIGHUP (the console's
// close on Windows) stop the job at its next safe point; Ctrl-C stops a
// short job the same way, but during a download it first warns, since a
// download stopped leaves the VUZUZOD needing the whole download again, and
// stops only when pressed again within a few seconds.
//
// The signals are taken on a thread of their own (never in a signal
// handler), so everything here may lock and write.
#pragma once

#include <cstdint>
#include <functional>

namespace cli {

enum class StopSignal : std::uint8_t {
    Interrupt,  // Ctrl-C, Ctrl-Break
    Terminate,  // SIGTERM, SIGHUP, the console closing
};

// How long a first Ctrl-C during a download waits for the second.
constexpr int kSecondInterruptSeconds = 5;

// The command downloads firmware or a database: Ctrl-C asks twice.
void SetDownloadCommand(bool download);
// A job is under way on a device (or children run jobs): before, the device
// is untouched and a Ctrl-C stops at once.
void SetJobUnderWay(bool underWay);
bool IsJobUnderWay();
// A job has been under way in this run (it may have ended since).
bool HasJobBegun();

// Applies one signal's rule.
void TakeStopSignal(StopSignal signal);
// How many signals TakeStopSignal has taken.
int StopSignalsTaken();
// A stop was asked for in this run.
bool IsStopRequested();
// A job that starts clears the system's stop request: one asked for before
// or as it started must still reach it. Called again and again while the
// run lasts.
void KeepStopRequested();

// Runs at once (from the thread that takes the signals) when a stop is
// asked for, or at once when added after: how a parent passes the stop on
// to a child. The id removes it again.
int AddStopHook(std::function<void()> hook);
void RemoveStopHook(int id);

}  // namespace cli
