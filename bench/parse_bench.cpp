/*
 * Times the parsing of the benchmark's largest hex, database and user point files, and of files
 * half their size, as medians over several runs in this process. For the hex file it can also time
 * an external objcopy converting it as a whole process. Each parse opens its file anew, so the
 * times include opening it.
 */
#include "bench/parse_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/text_file.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "firmware/firmware_image.h"
#include "firmware/parse_firmware_hex.h"
#include "userpoints/user_point_file.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Returns -1 as soon as one run fails, without timing the rest; otherwise the middle of the sorted
// times, index 4 of 9 for nine repeats.
double MedianMs(int repeats, const std::function<bool()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        if (!work()) return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Kilobytes(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / 1024.0; }

bool ParseHex(const std::string& path) {
    vz::TextFile file = vz::OpenTextFile(path.c_str());
    auto image = std::make_unique<vz::FirmwareImage>();
    vz::HexFileReport report;
    // A failed open short-circuits before the parse.
    return file && vz::ParseFirmwareHex(file.get(), *image, &report);
}

bool ParseDatabase(const std::string& path) {
    vz::TextFile file = vz::OpenTextFile(path.c_str());
    if (!file) return false;
    vz::DatabaseHeader header{};
    // The header is read as the text form; any outcome but Ok fails the run.
    if (vz::ReadDatabaseHeader(file.get(), "txt", &header) != vz::HeaderOutcome::Ok) return false;
    auto db = std::make_unique<vz::SystemDatabase>();
    return vz::PackSystemDatabase(file.get(), header, db.get());
}

bool ParsePoints(const std::string& path) {
    auto staging = std::make_unique<std::uint8_t[]>(vz::kUserPointStagingSize);
    std::uint32_t count = 0;
    return vz::LoadUserPointFile(path.c_str(), staging.get(), &count);
}

// Quotes a path so one with spaces stays one argument to the shell.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<ParseRun> ParseEveryFile(Files& files, const std::string& objcopy, int repeats) {
    std::vector<ParseRun> runs;

    // The half files hold 0x4000 bytes, 11,466 records and 409 points, 819 / 2 rounded down.
    std::string hex = files.hex(), halfHex = files.hex(0x4000);
    ParseRun firmware{"HEX, 32 KB image", Kilobytes(hex), MedianMs(repeats, [&] { return ParseHex(hex); }),
                      MedianMs(repeats, [&] { return ParseHex(halfHex); })};
    if (!objcopy.empty()) {
        // Every repeat writes the same output file; a nonzero exit status makes toolMs -1, which
        // the table prints as a dash.
        std::string out = files.freshName("objcopy") + ".bin";
        std::string command = Quoted(objcopy) + " -I ihex -O binary " + Quoted(hex) + " " + Quoted(out);
        firmware.toolMs = MedianMs(repeats, [&] { return std::system(command.c_str()) == 0; });
    }
    runs.push_back(firmware);

    std::string db = files.database(), halfDb = files.database(kDatabaseRecords / 2);
    runs.push_back({"database, 22,932 records", Kilobytes(db), MedianMs(repeats, [&] { return ParseDatabase(db); }),
                    MedianMs(repeats, [&] { return ParseDatabase(halfDb); })});

    std::string points = files.points(), halfPoints = files.points(kUserPoints / 2);
    runs.push_back({"user points, 819", Kilobytes(points), MedianMs(repeats, [&] { return ParsePoints(points); }),
                    MedianMs(repeats, [&] { return ParsePoints(halfPoints); })});
    return runs;
}

}  // namespace bench
