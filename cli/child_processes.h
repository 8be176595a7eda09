// The program run again as child processes, one per device, all at once:
// what one child does (or how it ends) never reaches another.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct ChildResult {
    int exitCode = -1;   // -1: it could not be started or did not exit
    std::string out;     // all it wrote to stdout
    std::string failure; // why it could not be started, or how it ended
};

// Each line a child writes to stderr goes to onLine(its index, the line)
// as it comes, from the thread that reads it: onLine must take care of
// lines from several children at once.
using LineSink = std::function<void(std::size_t child, const std::string& line)>;

// Runs this program with each list of arguments and waits for all of them.
std::vector<ChildResult> RunSelf(const std::vector<std::vector<std::string>>& arguments, const LineSink& onLine);

}  // namespace cli
