// vuzuzod-bench: every job through its button against the simulated VUZUZOD
// on a bus with USB frame timing, measured against the bound the bus sets
// (one 1 ms frame per report and per feature read, plus the waits that the
// protocol asks for), and the parse times of the largest files. It prints
// one table; the ratios to the bound mean something even on a busy machine.
//
//   vuzuzod-bench [--runs N] [--objcopy PATH]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <algorithm>

#include "bench/bench_files.h"
#include "bench/job_bench.h"
#include "bench/parse_bench.h"
#include "platform/hid.h"
#include "simulator/bus/sim_hid.h"

namespace {

struct Options {
    int runs = 3;
    std::string objcopy;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            options->runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--objcopy") == 0 && i + 1 < argc) {
            options->objcopy = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vuzuzod-bench [--runs N] [--objcopy PATH]\n");
            return false;
        }
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) return 2;
    plat::UseHidBackend(sim::kSimulatedHid);
    bench::Files files;

    // Each job's runs, in the order of the first round.
    std::vector<std::string> order;
    std::map<std::string, std::vector<bench::JobRun>> runs;
    for (int round = 0; round < options.runs; ++round) {
        for (bench::JobRun& run : bench::RunEveryJob(files)) {
            if (round == 0) order.push_back(run.job);
            runs[run.job].push_back(run);
        }
    }

    bool allDone = true;
    std::printf("Jobs: %d run%s each, the simulated VUZUZOD on a bus with 1 ms USB frames.\n\n", options.runs,
                options.runs == 1 ? "" : "s");
    std::printf("| job | reports | feature reads | waits ms | bound ms | wall ms (median) | ratio median | ratio min-max |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string& job : order) {
        const std::vector<bench::JobRun>& all = runs[job];
        std::vector<double> walls, ratios;
        for (const bench::JobRun& run : all) {
            walls.push_back(run.wallMs);
            ratios.push_back(run.wallMs / run.boundMs);
            if (!run.done) {
                allDone = false;
                std::fprintf(stderr, "%s: FAILED: %s\n", job.c_str(), run.problem.c_str());
            }
        }
        const bench::JobRun& first = all.front();
        std::printf("| %s | %d | %d | %.0f | %.0f | %.1f | %.3f | %.3f-%.3f |\n", job.c_str(), first.reports,
                    first.featureReads, first.waitsMs, first.boundMs, Median(walls), Median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    }

    std::printf("\nParsing: median of 9, in this process; objcopy -I ihex -O binary as a whole process.\n\n");
    std::printf("| file | KB | parse ms | half the file, ms | objcopy ms |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const bench::ParseRun& run : bench::ParseEveryFile(files, options.objcopy, 9)) {
        char tool[32] = "-";
        if (run.toolMs >= 0) std::snprintf(tool, sizeof tool, "%.2f", run.toolMs);
        std::printf("| %s | %.0f | %.2f | %.2f | %s |\n", run.file.c_str(), run.kilobytes, run.parseMs,
                    run.halfParseMs, tool);
    }
    std::fflush(stdout);
    return allDone ? 0 : 1;
}
