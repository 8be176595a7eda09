// vuzuzod-cli doctor against the simulated device set, staged as a real
// VUZUZOD may be found: each cause named, with what helps, and exit 0 only
// for a device that is ready.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Folder;
using clitest::Result;
using nlohmann::json;

// The text inside '...' for sh -c.
std::string Quoted(const std::string& text) {
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
}

class CliDoctorTest : public ::testing::Test {
protected:
    Folder dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

struct StagedCase {
    const char* stage;
    int code;
    const char* trouble;
    const char* said;  // on stdout
};

TEST_F(CliDoctorTest, NamesEachStagedCauseAndIsContentOnlyWithAReadyDevice) {
    const StagedCase cases[] = {
        {"ready", 0, "ready", "The VUZUZOD at port 1-1 is ready, in user data mode."},
        {"no-device", 3, "not-found", "No VUZUZOD is on USB."},
        {"no-driver", 1, "no-driver", "is on USB, but no HID driver has taken it"},
        {"no-permission", 1, "no-permission", "this user may not open it: permission denied"},
        {"other-mode", 1, "other-mode", "answers mode code 7, which is neither user data mode nor upgrade mode"},
        {"busy", 1, "busy", "is busy: another program is running a job on it"},
    };
    for (const StagedCase& c : cases) {
        const std::string env = std::string("VUZUZOD_SIM_STAGE=") + c.stage + " ";
        const Result plain = dir.runWith(env, "--simulate d.state doctor");
        EXPECT_EQ(plain.code, c.code) << c.stage << ": " << plain.out << plain.err;
        EXPECT_NE(plain.out.find(c.said), std::string::npos) << c.stage << ": " << plain.out;
        const Result asJson = dir.runWith(env, "--simulate d.state doctor --json");
        const json object = json::parse(asJson.out, nullptr, false);
        ASSERT_TRUE(object.is_object()) << c.stage << ": " << asJson.out;
        EXPECT_EQ(object["trouble"], c.trouble) << c.stage;
        EXPECT_EQ(object["ok"], c.code == 0) << c.stage;
        EXPECT_EQ(object["exitCode"], c.code) << c.stage;
        EXPECT_EQ(object["devices"].size(), std::string(c.stage) == "no-device" ? 0u : 1u) << c.stage;
    }
}

// The permission advice says how this user comes to open it: the rule and
// the command that installs it, the group and the seat.
TEST_F(CliDoctorTest, PermissionAdviceNamesTheRuleTheGroupAndTheSeat) {
    const Result r = dir.runWith("VUZUZOD_SIM_STAGE=no-permission ", "--simulate d.state doctor");
    for (const char* words : {"70-vuzuzod.rules", "sudo udevadm control --reload", "/usr/lib/udev/rules.d",
                              "sudo usermod -aG vuzuzod $USER", "log out and in again", "own screen and keyboard"})
        EXPECT_NE(r.out.find(words), std::string::npos) << words << " not in:\n" << r.out;
}

// A state file that another run holds is a device another program's job
// holds: doctor says busy at once instead of waiting for it.
TEST_F(CliDoctorTest, ADeviceInAnotherRunsJobIsBusy) {
    dir.write("in.txt", "00112233240315120000\n");
    // The job holds its first report until it is told to stop; meanwhile
    // doctor looks, then the job is stopped and waited for.
    const std::string cli = "'" VZ_CLI_PATH "'";
    const std::string script =
        "cd '" + dir.path("").string() + "' || exit 91; VZ_SIM_PAUSE_AT_REPORT=0 VZ_SIM_PAUSE_NOTE=\"$PWD/paused\" " + cli +
        " --simulate d.state write-points in.txt >job.log 2>&1 & job=$!; "
        "for i in $(seq 400); do [ -s paused ] && break; sleep 0.02; done; "
        "[ -s paused ] || { kill $job; wait $job; exit 90; }; " +
        cli + " --simulate d.state doctor >stdout.log 2>stderr.log; code=$?; kill -TERM $job; wait $job; exit $code";
    const int status = std::system(("sh -c '" + Quoted(script) + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 90) << "the job did not reach its pause";
    EXPECT_EQ(WEXITSTATUS(status), 1) << dir.read("stdout.log") << dir.read("stderr.log");
    EXPECT_NE(dir.read("stdout.log").find("is busy: another program is running a job on it"), std::string::npos)
        << dir.read("stdout.log");
    // The stopped job said so, and the device's file is still a whole one.
    EXPECT_NE(dir.read("job.log").find("stop"), std::string::npos) << dir.read("job.log");
    EXPECT_EQ(dir.run("--simulate d.state status").code, 0);
}

// Of several devices, each has its line; the advice that matters most is
// the ready one's, and the run is content.
TEST_F(CliDoctorTest, OneReadyDeviceAmongSeveralIsEnough) {
    const Result r = dir.run("--simulate a.state --simulate b.state doctor --json");
    ASSERT_EQ(r.code, 0) << r.err;
    const json object = json::parse(r.out);
    ASSERT_EQ(object["devices"].size(), 2u);
    EXPECT_EQ(object["devices"][1]["index"], 2);
    EXPECT_EQ(object["devices"][1]["port"], "1-2");
    EXPECT_EQ(object["devices"][1]["modeCode"], 12);
}

TEST_F(CliDoctorTest, AStageThatIsNoneIsRefused) {
    const Result r = dir.runWith("VUZUZOD_SIM_STAGE=unplugged ", "--simulate d.state doctor");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("names no stage"), std::string::npos) << r.err;
}

}  // namespace
