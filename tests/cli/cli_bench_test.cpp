// vuzuzod-cli --all on a shop's bench: one question for the run at the
// terminal, a file per device from --output, --jobs, --retry and the table
// at the end; and the progress of a whole job on a terminal and in a log.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/output_pattern.h"
#include "tests/cli/cli_runner.h"

extern char** environ;

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::PointLines;
using clitest::Result;
using nlohmann::json;
using namespace std::chrono_literals;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string PointFile(int first, int count) {
    std::string text = ";========================\n";
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%08X0000000000%02X\n", first + i, i);
        text += line;
    }
    return text;
}

// Sets an environment variable for the runs of one test.
struct ScopedEnv {
    std::string name;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) { ::setenv(name.c_str(), value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
};

// Runs vuzuzod-cli on a terminal of its own; answer is typed once `prompt`
// shows. Gives everything the terminal showed and the exit code.
struct OnTerminal {
    std::string shown;
    int code = -1;
};

OnTerminal RunOnTerminal(const Folder& dir, std::vector<std::string> args, const std::string& prompt = "",
                         const std::string& answer = "") {
    args.insert(args.begin(), VZ_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = dir.path("").string();
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    OnTerminal run;
    bool answered = prompt.empty();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!answered && Has(run.shown, prompt)) {
            const std::string line = answer + "\n";
            EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            answered = true;
        }
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the program has ended and the terminal with it
        run.shown.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}

class CliBenchTest : public ::testing::Test {
protected:
    Folder dir{TestName()};
    std::string three = "--simulate a.state --simulate b.state --simulate c.state ";

    // Three devices holding 1, 2 and 3 points.
    void FillThree() {
        int n = 1;
        for (const char* state : {"a.state", "b.state", "c.state"}) {
            dir.write("in.txt", PointFile(n * 16, n));
            ASSERT_EQ(dir.run(std::string("--simulate ") + state + " write-points in.txt").code, 0);
            ++n;
        }
    }
};

TEST_F(CliBenchTest, AllReadPointsSavesOneFilePerDeviceNamedByOutput) {
    FillThree();
    Result all = dir.run(three + "--all --output 'b-{index}.gpx' read-points");
    ASSERT_EQ(all.code, 0) << all.err;
    for (int n = 1; n <= 3; ++n) {
        const std::string file = "b-" + std::to_string(n) + ".gpx";
        ASSERT_EQ(dir.run("convert " + file + " back-" + std::to_string(n) + ".txt").code, 0) << file;
        dir.write("in.txt", PointFile(n * 16, n));
        EXPECT_EQ(PointLines(dir.read("back-" + std::to_string(n) + ".txt")), PointLines(dir.read("in.txt"))) << file;
    }
    // The table at the end: each device, its seconds, its tries and how it ended.
    const std::vector<std::string> lines = Lines(all.err);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(std::regex_search(lines[lines.size() - 5], std::regex(R"(#\s+device\s+seconds\s+tries\s+outcome)")))
        << all.err;
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(std::regex_match(lines[lines.size() - 5 + n],
                                     std::regex(R"(\s+)" + std::to_string(n) + R"(\s+(sim:[abc]\.state|port 1-[123])\s+\d+\.\d\s+1\s+done: Saved \d user points to b-)" +
                                                std::to_string(n) + R"(\.gpx)")))
            << lines[lines.size() - 5 + n];
    EXPECT_EQ(lines.back(), "Done on all 3 devices");

    // The files are new: a second run refuses each, and says so per device.
    Result again = dir.run(three + "--all --output 'b-{index}.gpx' read-points");
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(Has(again.err, "0 of 3 devices done")) << again.err;

    // Simulated devices sit in ports 1-1, 1-2, 1-3: {port} names each one.
    Result byPort = dir.run(three + "--all --output 'p-{port}.txt' read-points");
    ASSERT_EQ(byPort.code, 0) << byPort.err;
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(std::filesystem::exists(dir.path("p-1-" + std::to_string(n) + ".txt"))) << byPort.err;
}

TEST_F(CliBenchTest, OutputPatternsThatCannotNameEachDeviceAreRefusedBeforeAnyDeviceIsRead) {
    struct Case {
        const char* arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"--all --output 's-{serial}.txt' read-points", 1, "{serial}: the serial number is not known for this device"},
        {"--all --output same.txt read-points", 2, "--output needs {index}, {serial} or {port}"},
        {"--all --output 'x-{name}.txt' read-points", 2, "not {name}"},
        {"--all --output 'x-{index}.txt' read-points given.txt", 2, "give no file after it"},
        {"--output 'x-{index}.txt' read-points", 2, "goes with --all"},
        {"--all --output 'x-{index}.txt' status", 2, "--output does not go with status"},
        {"--all read-points one.txt", 2, "--output PATTERN"},
        {"--all --jobs 0 status", 2, "--jobs needs a number from 1"},
        {"--jobs 2 status", 2, "--jobs does not go with status"},
        {"--all --retry x status", 2, "--retry needs a number from 0"},
    };
    for (const Case& c : cases) {
        Result r = dir.run(three + c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << c.arguments << "\n" << r.err;
        // Refused before any device was run: none was even created.
        EXPECT_FALSE(std::filesystem::exists(dir.path("a.state"))) << c.arguments;
        EXPECT_FALSE(Has(r.err, "started")) << c.arguments;
    }
}

TEST_F(CliBenchTest, JobsOneRunsTheDevicesOneAfterAnother) {
    FillThree();
    Result all = dir.run(three + "--all --jobs 1 --output 'j-{index}.txt' read-points");
    ASSERT_EQ(all.code, 0) << all.err;
    // Each device's lines, from its start to its last word, before the next one starts.
    std::vector<int> order;
    for (const std::string& line : Lines(all.err)) {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(R"(^\[(\d)/3 )"))) continue;
        if (Has(line, "] done: ")) break;  // the results after the run
        const int device = std::stoi(m[1]);
        if (order.empty() || order.back() != device) order.push_back(device);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << all.err;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(PointLines(dir.read("j-" + std::to_string(n) + ".txt")).size(), static_cast<std::size_t>(n));
}

TEST_F(CliBenchTest, ADeviceThatFailedIsTriedAgainOnceBack) {
    FillThree();
    // b fails its first run only.
    dir.write("fail-once.txt", "a.state\nc.state\n");
    ScopedEnv failOnce("VZ_SIM_FAIL_ONCE", dir.path("fail-once.txt").string());
    Result all = dir.run(three + "--all --json --retry 1 --output 'r-{index}.txt' read-points");
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(Has(all.err, "[2/3 port 1-2 sim:b.state] failed; waiting up to 60 s for it to be back for try 2 of 2"))
        << all.err;
    EXPECT_TRUE(Has(all.err, "[2/3 port 1-2 sim:b.state] try 2 of 2 started")) << all.err;
    EXPECT_FALSE(Has(all.err, "[1/3 port 1-1 sim:a.state] try 2")) << all.err;
    const json summary = json::parse(all.out);
    EXPECT_EQ(summary["devices"][0]["tries"], 1);
    EXPECT_EQ(summary["devices"][1]["tries"], 2);
    EXPECT_EQ(summary["devices"][1]["result"]["points"], 2);
    EXPECT_EQ(PointLines(dir.read("r-2.txt")).size(), 2u);

    // Without --retry the failure stands, and names the device.
    dir.write("fail-once.txt", "a.state\nc.state\n");
    Result once = dir.run(three + "--all --output 'o-{index}.txt' read-points");
    EXPECT_EQ(once.code, 1);
    EXPECT_TRUE(Has(Lines(once.err).back(), "2 of 3 devices done; failed: port 1-2 sim:b.state")) << once.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("o-2.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("o-3.txt")));
}

// The devices' processes read no terminal: the run asks once for all of
// them, and without a terminal refuses once, touching none.
TEST_F(CliBenchTest, AllAsksOnceAtTheTerminalForTheWholeRun) {
    FillThree();
    OnTerminal declined = RunOnTerminal(dir, {"--simulate", "a.state", "--simulate", "b.state", "--simulate",
                                              "c.state", "--all", "erase-points"},
                                        "[y/N] ", "n");
    EXPECT_EQ(declined.code, 1) << declined.shown;
    EXPECT_TRUE(Has(declined.shown, "Delete ALL User Data on 3 VUZUZODs?")) << declined.shown;
    EXPECT_FALSE(Has(declined.shown, "stdin is not a terminal")) << declined.shown;
    EXPECT_FALSE(Has(declined.shown, "started")) << declined.shown;

    OnTerminal erased = RunOnTerminal(dir, {"--simulate", "a.state", "--simulate", "b.state", "--simulate", "c.state",
                                            "--all", "erase-points"},
                                      "[y/N] ", "y");
    EXPECT_EQ(erased.code, 0) << erased.shown;
    EXPECT_EQ(Count(erased.shown, "[y/N]"), 1u) << erased.shown;
    EXPECT_FALSE(Has(erased.shown, "stdin is not a terminal")) << erased.shown;
    for (const char* state : {"a.state", "b.state", "c.state"})
        EXPECT_TRUE(Has(dir.run(std::string("--simulate ") + state + " status --json").out, "user data"));
    Result none = dir.run(three + "--all --output 'e-{index}.txt' read-points");
    EXPECT_TRUE(Has(none.err, "0 of 3 devices done")) << none.err;  // every device is empty now

    // No terminal: one refusal for the run, not one per device.
    FillThree();
    Result script = dir.run(three + "--all erase-points");
    EXPECT_EQ(script.code, 1);
    std::size_t refusals = 0;
    for (const std::string& line : Lines(script.err)) refusals += Has(line, "stdin is not a terminal");
    EXPECT_EQ(refusals, 1u) << script.err;
    EXPECT_TRUE(Has(script.err, "Delete ALL User Data on 3 VUZUZODs?")) << script.err;
    EXPECT_TRUE(Has(script.err, "nothing was done on any of the 3 VUZUZODs")) << script.err;
    Result kept = dir.run(three + "--all --output 'k-{index}.txt' read-points");
    EXPECT_EQ(kept.code, 0) << kept.err;
}

// The database download is one progress from 0 to 100 over its seven
// sectors: on a terminal one bar that fills once, in a log one line at each
// step; the switch to upgrade mode says what it waits for.
TEST_F(CliBenchTest, TheDatabaseProgressRisesOnceOnATerminalAndInALog) {
    const std::string mdb = Fixture("database/data/worked.MDB");
    const std::regex caption(R"(Downloading System Data\.\.\. (\d+)%( \[([#.]{20})\])?)");
    auto percentages = [&](const std::string& text, bool withBar) {
        std::vector<int> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), caption); it != std::sregex_iterator(); ++it) {
            const int percent = std::stoi((*it)[1]);
            found.push_back(percent);
            EXPECT_EQ((*it)[2].matched, withBar) << it->str();
            if (withBar) {
                EXPECT_EQ(std::count((*it)[3].first, (*it)[3].second, '#'), percent * 20 / 100) << it->str();
            }
        }
        return found;
    };
    auto risesOnce = [](const std::vector<int>& found) {
        return !found.empty() && found.front() == 0 && found.back() == 100 &&
               std::is_sorted(found.begin(), found.end()) && std::count(found.begin(), found.end(), 100) == 1;
    };

    OnTerminal shown = RunOnTerminal(dir, {"--simulate", "t.state", "database", mdb, "--yes"});
    ASSERT_EQ(shown.code, 0) << shown.shown;
    const std::vector<int> onTerminal = percentages(shown.shown, true);
    EXPECT_TRUE(risesOnce(onTerminal)) << shown.shown;
    EXPECT_GT(onTerminal.size(), 100u);  // every report's caption, redrawn in place
    EXPECT_LT(shown.shown.find("Waiting for the VUZUZOD to switch to upgrade mode..."),
              shown.shown.find("Downloading System Data"))
        << shown.shown;

    Result logged = dir.run("--simulate l.state database " + mdb + " --yes");
    ASSERT_EQ(logged.code, 0) << logged.err;
    const std::vector<int> inLog = percentages(logged.err, false);
    EXPECT_TRUE(risesOnce(inLog)) << logged.err;
    // A line at each step of 10, and one where each sector starts anew: a log stays short.
    EXPECT_LE(inLog.size(), 11u + 7u) << logged.err;
    EXPECT_TRUE(Has(logged.err, "Waiting for the VUZUZOD to switch to upgrade mode...\n")) << logged.err;
}

}  // namespace

// What devices with a serial number and a port make of a pattern: their
// parts as a file name may hold them.
TEST(OutputPatternTest, EachPartNamesTheDeviceInAFileName) {
    struct Case {
        const char* pattern;
        cli::PatternDevice device;
        const char* name;
    } cases[] = {
        {"b-{index}.gpx", {3, "", ""}, "b-3.gpx"},
        {"{port}/{serial}-{index}.txt", {1, "A1B2", "1-2.3"}, "1-2.3/A1B2-1.txt"},
        {"p{port}.kml", {2, "", "PCIROOT(0)#USB(2)"}, "pPCIROOT_0__USB_2_.kml"},
        {"s-{serial}.csv", {1, "../x y", ""}, "s-.._x_y.csv"},
        {"s-{serial}.csv", {1, "..", ""}, "s-__.csv"},
        {"{index}{index}", {12, "", ""}, "1212"},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_EQ(cli::ExpandOutputPattern(c.pattern, c.device, &refusal).value_or("refused: " + refusal), c.name)
            << c.pattern;
    }
}
