// vuzuzod-cli stopped by real signals in the middle of a job: the test
// starts the program as a shell would (default signal dispositions, or
// SIGINT ignored as for a background job), has its simulated device hold a
// chosen report until the signal is in, and checks what the user is told,
// the exit code, the JSON object and what the device holds afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"
#include "tests/cli/cli_runner.h"

extern char** environ;

namespace {

using clitest::Fixture;
using clitest::Folder;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::size_t kPage = 32768;
constexpr std::size_t kDataPerReport = 63;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where the child's stdout and stderr go.
enum class Streams { Files, ClosedPipes };

struct Started {
    pid_t pid = -1;
};

// Starts vuzuzod-cli with the arguments and extra environment, stdin from
// /dev/null. Every signal has its default disposition and none is blocked,
// unless SIGINT is to be ignored as a shell does for a background job.
Started Start(const Folder& dir, const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
              Streams streams = Streams::Files, bool ignoreInterrupt = false, int stdinFd = -1) {
    std::vector<std::string> args = {VZ_CLI_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = dir.path("stdout.log").string(), err = dir.path("stderr.log").string();

    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    if (streams == Streams::ClosedPipes) {
        // Both ends made here; the reading end is closed before the child writes.
        EXPECT_EQ(::pipe(pipes[0]), 0);
        EXPECT_EQ(::pipe(pipes[1]), 0);
    }
    Started started;
    started.pid = ::fork();
    if (started.pid == 0) {
        // Only async-signal-safe calls from here on.
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        if (ignoreInterrupt) ::signal(SIGINT, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY), 0);
        if (streams == Streams::Files) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        } else {
            ::dup2(pipes[0][1], 1);
            ::dup2(pipes[1][1], 2);
            ::close(pipes[0][0]), ::close(pipes[1][0]), ::close(pipes[0][1]), ::close(pipes[1][1]);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (streams == Streams::ClosedPipes) {
        for (auto& p : pipes) ::close(p[0]), ::close(p[1]);
    }
    return started;
}

// The exit code, or -1 for a child ended by a signal; killed after a minute.
int WaitForExit(const Started& child, std::string* how = nullptr) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            if (how) *how = "did not end within a minute";
            return -2;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (WIFSIGNALED(status) && how) *how = std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the program takes SIGTERM itself, as /proc tells: blocked for
// every thread but the one that takes it, and caught. (Blocked alone could
// still be the forked test process before its exec, where a runtime may
// block every signal for a moment.)
bool WaitUntilTakingSignals(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    auto has = [](const std::string& line, const char* field) {
        return line.starts_with(field) && (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1);
    };
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        bool blocked = false, caught = false;
        for (std::string line; std::getline(status, line);) {
            blocked = blocked || has(line, "SigBlk:");
            caught = caught || has(line, "SigCgt:");
        }
        if (blocked && caught) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Waits until the paused devices have noted themselves in the file.
bool WaitForPaused(const Folder& dir, std::size_t devices) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream lines(dir.read("paused"));
        std::size_t n = 0;
        for (std::string line; std::getline(lines, line);) ++n;
        if (n >= devices) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Sends the signals one by one. Each waits until the one before has been
// taken (a pending signal of the same kind would merge with it, as two
// Ctrl-C pressed apart never do): a Ctrl-C that warns has said so.
void SendApart(const Folder& dir, pid_t pid, const std::vector<int>& signals) {
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i > 0) {
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (!Has(dir.read("stderr.log"), "Press Ctrl-C again") && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(2ms);
        }
        ASSERT_EQ(::kill(pid, signals[i]), 0);
    }
}

std::vector<std::string> PauseAt(const Folder& dir, int report, int signals = 1) {
    return {"VZ_SIM_PAUSE_AT_REPORT=" + std::to_string(report) + ":" + std::to_string(signals),
            "VZ_SIM_PAUSE_NOTE=" + dir.path("paused").string()};
}

// A firmware file whose every byte says where it is, so that how far a
// download came shows in page 0 (a fresh device's page 0 is all 0xFF).
std::string PatternedHex(Bytes* image) {
    image->assign(kPage, 0);
    std::string hex;
    char line[96];
    for (std::size_t at = 0; at < kPage; at += 32) {
        std::size_t sum = 32 + (at >> 8) + (at & 0xFF);
        std::snprintf(line, sizeof line, ":20%04X00", static_cast<unsigned>(at));
        hex += line;
        for (std::size_t i = 0; i < 32; ++i) {
            const auto b = static_cast<std::uint8_t>((at + i) * 7 % 251);
            (*image)[at + i] = b;
            sum += b;
            std::snprintf(line, sizeof line, "%02X", b);
            hex += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", static_cast<unsigned>((0x100 - (sum & 0xFF)) & 0xFF));
        hex += line;
    }
    return hex + ":00000001FF\n";
}

std::unique_ptr<sim::Vuzuzod> LoadState(const Folder& dir, const std::string& state) {
    auto device = std::make_unique<sim::Vuzuzod>();
    std::string error;
    EXPECT_TRUE(sim::LoadVuzuzodState(*device, dir.path(state).string(), &error)) << error;
    return device;
}

// How many leading bytes of page 0 are the image's, and whether all the
// rest is still as a fresh device had it.
struct Cut {
    std::size_t written = 0;
    bool restUntouched = true;
};

Cut CutOf(const Bytes& page, const Bytes& image) {
    Cut cut;
    while (cut.written < page.size() && page[cut.written] == image[cut.written]) ++cut.written;
    for (std::size_t i = cut.written; i < page.size(); ++i)
        if (page[i] != 0xFF && page[i] != image[i]) cut.restUntouched = false;
    for (std::size_t i = cut.written + kDataPerReport; i < page.size(); ++i)
        if (page[i] != 0xFF) cut.restUntouched = false;
    return cut;
}

nlohmann::json LastJson(const std::string& out) {
    std::istringstream lines(out);
    nlohmann::json last;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = nlohmann::json::parse(line, nullptr, false);
    return last;
}

class CliSignalsTest : public ::testing::Test {
protected:
    Folder dir{TestName()};
    Bytes image;

    void SetUp() override { dir.write("fw.hex", PatternedHex(&image)); }

    std::vector<std::string> Firmware(const std::string& state) {
        return {"--simulate", dir.path(state).string(), "firmware", dir.path("fw.hex").string(), "--yes", "--json"};
    }

    // The firmware download of the state file was cut after about `report`
    // reports and nothing was sent after the stop.
    void ExpectFirmwareCut(const std::string& state, int report) {
        const auto device = LoadState(dir, state);
        const Cut cut = CutOf(device->pageBytes(0), image);
        EXPECT_GT(cut.written, static_cast<std::size_t>(report - 8) * kDataPerReport) << state;
        EXPECT_LE(cut.written, static_cast<std::size_t>(report) * kDataPerReport) << state;
        EXPECT_TRUE(cut.restUntouched) << state << ": reports went out after the stop";
        EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUpgrade) << state;
    }
};

struct StopCase {
    const char* what;
    std::vector<int> signals;  // sent in order once the device holds the report
    const char* command;       // firmware or database
    const char* said;
};

// SIGTERM, SIGHUP and two Ctrl-C stop a download between two reports: the
// user hears that the device needs it whole again, stdout has the JSON
// object, the exit code is 1 and the device holds what came before the stop.
TEST_F(CliSignalsTest, StopSignalsEndADownloadBetweenReports) {
    constexpr int kAt = 300;
    const char* firmwareWords =
        "The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it and press "
        "Software/Language.";
    const char* databaseWords =
        "The System Data download was stopped.\nThe VUZUZOD needs the whole download again: re-plug it and press "
        "System Data.";
    const StopCase cases[] = {
        {"SIGTERM", {SIGTERM}, "firmware", firmwareWords},
        {"SIGHUP", {SIGHUP}, "firmware", firmwareWords},
        {"two Ctrl-C", {SIGINT, SIGINT}, "firmware", firmwareWords},
        {"SIGTERM, database", {SIGTERM}, "database", databaseWords},
        {"two Ctrl-C, database", {SIGINT, SIGINT}, "database", databaseWords},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string state = std::string(c.what) + ".state";
        std::filesystem::remove(dir.path("paused"));
        std::vector<std::string> args =
            std::string(c.command) == "firmware"
                ? Firmware(state)
                : std::vector<std::string>{"--simulate", dir.path(state).string(), "database",
                                           Fixture("database/data/worked.MDB"), "--yes", "--json"};
        Started child = Start(dir, args, PauseAt(dir, kAt, static_cast<int>(c.signals.size())));
        ASSERT_TRUE(WaitForPaused(dir, 1));
        SendApart(dir, child.pid, c.signals);
        std::string how;
        EXPECT_EQ(WaitForExit(child, &how), 1) << how;

        const std::string err = dir.read("stderr.log");
        EXPECT_TRUE(Has(err, c.said)) << err;
        EXPECT_EQ(Has(err, "Press Ctrl-C again"), c.signals.front() == SIGINT) << err;
        EXPECT_FALSE(Has(err, "ALL DONE")) << err;
        EXPECT_FALSE(Has(err, "Downloaded the")) << err;
        const nlohmann::json object = LastJson(dir.read("stdout.log"));
        ASSERT_TRUE(object.is_object()) << dir.read("stdout.log");
        EXPECT_EQ(object["ok"], false);
        EXPECT_EQ(object["exitCode"], 1);
        EXPECT_EQ(object["message"], c.said);
        if (std::string(c.command) == "firmware") {
            ExpectFirmwareCut(state, kAt);
        } else {
            // A sector takes some 520 reports: the download stopped in the first, and went no further.
            EXPECT_TRUE(Has(err, "Stopped at sector 1 of 7 !")) << err;
            EXPECT_FALSE(Has(err, "SECTOR 2/7")) << err;
            EXPECT_EQ(LoadState(dir, state)->modeCode(), sim::Vuzuzod::kModeUpgrade);
        }
    }
}

// One Ctrl-C only warns: the download goes on to its end and the run ends well.
TEST_F(CliSignalsTest, OneCtrlCDuringADownloadOnlyWarns) {
    Started child = Start(dir, Firmware("dev.state"), PauseAt(dir, 300));
    ASSERT_TRUE(WaitForPaused(dir, 1));
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    std::string how;
    EXPECT_EQ(WaitForExit(child, &how), 0) << how;
    const std::string err = dir.read("stderr.log");
    EXPECT_TRUE(Has(err, "Ctrl-C: stopping the download now leaves the VUZUZOD needing the whole download again. "
                         "Press Ctrl-C again within 5 seconds to stop it; it goes on meanwhile."))
        << err;
    EXPECT_FALSE(Has(err, "Stopping")) << err;
    EXPECT_EQ(LastJson(dir.read("stdout.log"))["ok"], true);
    EXPECT_EQ(LoadState(dir, "dev.state")->pageBytes(0), image);
}

// Started as a shell starts a background job, the run keeps Ctrl-C ignored:
// it neither warns nor stops on it, and SIGTERM still stops it.
TEST_F(CliSignalsTest, CtrlCIgnoredAtStartStaysIgnored) {
    Started child = Start(dir, Firmware("dev.state"), PauseAt(dir, 300), Streams::Files, true);
    ASSERT_TRUE(WaitForPaused(dir, 1));
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    std::string how;
    EXPECT_EQ(WaitForExit(child, &how), 1) << how;
    const std::string err = dir.read("stderr.log");
    EXPECT_FALSE(Has(err, "Ctrl-C")) << err;
    EXPECT_TRUE(Has(err, "needs the whole download again")) << err;
    ExpectFirmwareCut("dev.state", 300);
}

// --all: the parent passes SIGTERM on to each child, waits for them and
// still prints every device's line, its summary and its JSON object.
TEST_F(CliSignalsTest, AllPassesTheStopToEveryChild) {
    const std::vector<std::string> args = {"--simulate", dir.path("a.state").string(), "--simulate",
                                           dir.path("b.state").string(), "--all", "firmware",
                                           dir.path("fw.hex").string(), "--yes", "--json"};
    Started parent = Start(dir, args, PauseAt(dir, 300));
    ASSERT_TRUE(WaitForPaused(dir, 2));
    ASSERT_EQ(::kill(parent.pid, SIGTERM), 0);
    std::string how;
    EXPECT_EQ(WaitForExit(parent, &how), 1) << how;
    const std::string err = dir.read("stderr.log");
    EXPECT_TRUE(Has(err, "0 of 2 devices done; failed: ")) << err;
    const nlohmann::json object = LastJson(dir.read("stdout.log"));
    ASSERT_TRUE(object.is_object()) << dir.read("stdout.log");
    EXPECT_EQ(object["ok"], false);
    ASSERT_EQ(object["devices"].size(), 2u);
    for (const nlohmann::json& device : object["devices"]) {
        EXPECT_EQ(device["exitCode"], 1) << device.dump();
        EXPECT_TRUE(Has(device["result"].value("message", ""), "needs the whole download again")) << device.dump();
    }
    ExpectFirmwareCut("a.state", 300);
    ExpectFirmwareCut("b.state", 300);
}

// The same two Ctrl-C rule holds for --all as one: the parent warns once,
// and its second Ctrl-C stops every child.
TEST_F(CliSignalsTest, TwoCtrlCStopAllChildrenOnce) {
    const std::vector<std::string> args = {"--simulate", dir.path("a.state").string(), "--simulate",
                                           dir.path("b.state").string(), "--all", "firmware",
                                           dir.path("fw.hex").string(), "--yes"};
    Started parent = Start(dir, args, PauseAt(dir, 300));
    ASSERT_TRUE(WaitForPaused(dir, 2));
    SendApart(dir, parent.pid, {SIGINT, SIGINT});
    std::string how;
    EXPECT_EQ(WaitForExit(parent, &how), 1) << how;
    const std::string err = dir.read("stderr.log");
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = err.find("Press Ctrl-C again", at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, 1u) << err;
    ExpectFirmwareCut("a.state", 300);
    ExpectFirmwareCut("b.state", 300);
}

// Ctrl-C during a user point job stops it at its next safe point: a write
// keeps the points the device had, a read saves no file.
TEST_F(CliSignalsTest, CtrlCStopsAUserPointJobAtItsNextSafePoint) {
    std::string many = ";points\n";
    char line[32];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(line, sizeof line, "%020X\n", i * 7919 + 1);
        many += line;
    }
    dir.write("many.txt", many);
    dir.write("three.txt", ";points\n0102030405060708090A\n0A0B0C0D0E0F10111213\n480409C048DF64660A3C\n");
    const std::string state = dir.path("dev.state").string();
    ASSERT_EQ(dir.run("--simulate '" + state + "' write-points three.txt").code, 0);
    const Bytes before = LoadState(dir, "dev.state")->userArea();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int at;  // the report held: a data report of the records, the read's request for them
        const char* said;
    };
    const Case cases[] = {
        {"write", {"--simulate", state, "write-points", dir.path("many.txt").string(), "--json"}, 30,
         "The VUZUZOD kept its 3 points; none of the file's points were added."},
        {"read", {"--simulate", state, "read-points", dir.path("out.txt").string(), "--json"}, 2,
         "Reading User Data was stopped. Nothing was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path("paused"));
        Started child = Start(dir, c.args, PauseAt(dir, c.at));
        ASSERT_TRUE(WaitForPaused(dir, 1));
        ASSERT_EQ(::kill(child.pid, SIGINT), 0);
        std::string how;
        EXPECT_EQ(WaitForExit(child, &how), 1) << how;
        const std::string err = dir.read("stderr.log");
        EXPECT_TRUE(Has(err, c.said)) << err;
        EXPECT_FALSE(Has(err, "Press Ctrl-C again")) << err;
        EXPECT_EQ(LastJson(dir.read("stdout.log"))["message"], c.said);
        // The count still says 3: the records past them are not counted.
        const Bytes after = LoadState(dir, "dev.state")->userArea();
        EXPECT_EQ(Bytes(after.begin(), after.begin() + 32), Bytes(before.begin(), before.begin() + 32));
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.txt")));
    }
}

// A closed stdout and stderr (the reader of a pipe gone) end no job: the
// download goes to its end and the exit code says so.
TEST_F(CliSignalsTest, AClosedStdoutAndStderrDoNotStopTheJob) {
    Started child = Start(dir, Firmware("dev.state"), {}, Streams::ClosedPipes);
    std::string how;
    EXPECT_EQ(WaitForExit(child, &how), 0) << how;
    EXPECT_EQ(LoadState(dir, "dev.state")->pageBytes(0), image);
}

// Ctrl-C while the program asks on the terminal ends the question
// unconfirmed at once: no warning about a download that has not begun,
// nothing sent, and the run ends with exit 1.
TEST_F(CliSignalsTest, CtrlCAtTheQuestionEndsTheRunWithNothingSent) {
    const std::string state = dir.path("dev.state").string();
    std::vector<std::string> args = {VZ_CLI_PATH, "--simulate", state, "firmware", dir.path("fw.hex").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    // Reads what the terminal shows until `until` is in it, or it ends.
    std::string shown;
    auto readUntil = [&](const std::string& until) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!Has(shown, until) && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{terminal, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0) return;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
    };
    readUntil("[y/N] ");
    ASSERT_TRUE(Has(shown, "Loaded Software")) << shown;
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    readUntil("Not confirmed");
    std::string how;
    EXPECT_EQ(WaitForExit(Started{pid}, &how), 1) << how << shown;
    ::close(terminal);
    EXPECT_TRUE(Has(shown, "Stopping: the question is not confirmed.")) << shown;
    EXPECT_FALSE(Has(shown, "Press Ctrl-C again")) << shown;
    EXPECT_FALSE(Has(shown, "Downloading")) << shown;
    const auto device = LoadState(dir, "dev.state");
    EXPECT_EQ(device->pageBytes(0), Bytes(kPage, 0xFF));
    EXPECT_NE(device->modeCode(), sim::Vuzuzod::kModeUpgrade);
}

// A run stuck before its job (here on a stdin that never ends) hears the
// first stop and says so; the second ends it as the signal always did, so
// that no run hangs on a stop.
TEST_F(CliSignalsTest, ASecondStopBeforeAnyJobEndsAStuckRun) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    Started child = Start(dir, {"--simulate", dir.path("dev.state").string(), "write-points", "-"}, {},
                          Streams::Files, false, input[0]);
    ::close(input[0]);
    ASSERT_EQ(::write(input[1], ";points\n", 8), 8);
    ASSERT_TRUE(WaitUntilTakingSignals(child.pid));
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!Has(dir.read("stderr.log"), "Stopping before the job begins.") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(Has(dir.read("stderr.log"), "Stopping before the job begins.")) << dir.read("stderr.log");
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    std::string how;
    EXPECT_EQ(WaitForExit(child, &how), -1);
    EXPECT_TRUE(Has(how, "ended by signal")) << how;
    ::close(input[1]);
}

// A stop that comes once the job has begun never ends the run before its
// last word, however often it is asked for.
TEST_F(CliSignalsTest, RepeatedStopsDuringTheJobStillEndWithTheJsonObject) {
    Started child = Start(dir, Firmware("dev.state"), PauseAt(dir, 300));
    ASSERT_TRUE(WaitForPaused(dir, 1));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
        std::this_thread::sleep_for(5ms);
    }
    std::string how;
    EXPECT_EQ(WaitForExit(child, &how), 1) << how;
    EXPECT_EQ(LastJson(dir.read("stdout.log"))["exitCode"], 1);
    ExpectFirmwareCut("dev.state", 300);
}

}  // namespace
