// The parse times of the largest files of each kind, beside a standard tool
// doing the same work where there is one.
#pragma once

#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace bench {

struct ParseRun {
    std::string file;
    double kilobytes = 0;
    double parseMs = 0;      // median of several parses, in this process
    double halfParseMs = 0;  // the same for a file of half the size: linear when about half
    double toolMs = -1;      // the standard tool as a whole process, median; < 0 when none
};

// objcopy: the path of a binutils objcopy, or empty for none.
std::vector<ParseRun> ParseEveryFile(Files& files, const std::string& objcopy, int repeats);

}  // namespace bench
