// Running each job through its button against the simulated VUZUZOD on a
// bus with USB frame timing, and measuring it against what the bus allows.
#pragma once

#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace bench {

struct JobRun {
    std::string job;
    int reports = 0;       // output reports the device received
    int featureReads = 0;  // feature reports it answered
    double waitsMs = 0;    // the waits the protocol asks for (after CMD_SETMODE)
    double boundMs = 0;    // one frame for each report and feature read, plus the waits
    double wallMs = 0;     // from the button to the job's end
    bool done = false;     // the job did what it was asked, with no box beyond those expected
    std::string problem;   // why not, when not done
};

// Every job once, in order: firmware, database, read, write, erase.
std::vector<JobRun> RunEveryJob(Files& files);

}  // namespace bench
