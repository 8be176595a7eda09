// vuzuzod-cli on real-device paths, its hidapi library standing in for
// the one that met a real kernel: a VUZUZOD this user may not open beside
// another product of the same vendor and an entry with a null path; a
// status asked where there is none; a write that the kernel holds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "device/report_transport.h"
#include "tests/cli/cli_runner.h"

namespace clitest {
namespace {

constexpr const char* kPermissionHint =
    "cannot be opened: permission denied. Install the udev rule (70-vuzuzod.rules, in /usr/lib/udev/rules.d with the "
    "package) and re-plug it";
// Beside the VUZUZOD at /dev/hidraw3: another product of the same vendor,
// and an entry hidapi gives without a path.
constexpr const char* kOthers = "/dev/hidraw1,0483,5740,0;-,0483,0000,0";

// Runs the command line on the stand-in library with these devices.
Result RunOn(const Folder& dir, const std::string& devices, const std::string& arguments,
             const std::string& environment = "") {
    const std::string command = "cd '" + dir.path("").string() + "' && VZ_FAKE_HIDAPI='" + devices + "' " +
                                environment + " '" VZ_FAKE_HIDAPI_CLI_PATH "' " + arguments +
                                " </dev/null >stdout.log 2>stderr.log";
    const int status = std::system(command.c_str());
    Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("stdout.log"), dir.read("stderr.log")};
    return result;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every command that looks for a device names the one it may not open,
// says why and what helps, and does nothing: no crash, no "No VUZUZOD
// found.", and the other product is never taken for it.
TEST(CliFakeHidapiTest, AVuzuzodThatCannotBeOpenedIsNamedWithItsHintByEveryCommand) {
    Folder dir("fake_hidapi_denied");
    dir.write("in.txt", "11223344556677880102\n");
    const std::string devices = std::string("/dev/hidraw3,0483,0000,5;") + kOthers;
    for (const char* command : {"status", "read-points out.txt", "write-points in.txt --yes", "erase-points --yes",
                                "--device 1 status", "--device /dev/hidraw3 status", "--all status"}) {
        SCOPED_TRACE(command);
        const Result r = RunOn(dir, devices, command);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(Has(r.err, std::string("the VUZUZOD at /dev/hidraw3 ") + kPermissionHint + ". Nothing was done."))
            << r.err;
        EXPECT_FALSE(Has(r.err, "No VUZUZOD found")) << r.err;
        EXPECT_FALSE(Has(r.err + r.out, "hidraw1")) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.txt")));

    const Result json = RunOn(dir, devices, "status --json --trace status.trace");
    EXPECT_EQ(json.code, 1);
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["ok"], false);
    EXPECT_TRUE(Has(object["message"].get<std::string>(), kPermissionHint)) << object;
    // The trace is made all the same, and holds no report.
    ASSERT_TRUE(std::filesystem::exists(dir.path("status.trace")));
    EXPECT_EQ(dir.read("status.trace"), "");

    // The list names it once, with its hint in plain words.
    const Result list = RunOn(dir, devices, "list --trace list.trace");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, std::string("1  port ?  /dev/hidraw3  ") + kPermissionHint + "\n");
    EXPECT_EQ(Count(list.out + list.err, "cannot be opened"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path("list.trace")));
}

// A VUZUZOD that opens is the only one listed and asked; where there is
// none (only the vendor's other product), status says so and its JSON has
// null where it got to nothing.
TEST(CliFakeHidapiTest, OnlyTheVuzuzodIsListedAndAskedAndNoneIsNoCrash) {
    Folder dir("fake_hidapi_ids");
    const std::string devices = std::string("/dev/hidraw3,0483,0000,0;") + kOthers;

    const Result list = RunOn(dir, devices, "list --trace list.trace");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "1  port ?  /dev/hidraw3  user data mode\n");
    // The list's own trace holds the status query of the one device (its
    // mode, then the count of its points that the link reads).
    const std::string trace = dir.read("list.trace");
    EXPECT_EQ(Count(trace, " out 65 0005"), 1) << trace;
    EXPECT_EQ(Count(trace, " feature 65 "), 2) << trace;
    EXPECT_FALSE(Has(trace, "# device")) << trace;
    EXPECT_FALSE(std::filesystem::exists(dir.path("list.trace.0")));

    const Result status = RunOn(dir, devices, "status");
    EXPECT_EQ(status.code, 0) << status.err;

    const Result none = RunOn(dir, kOthers, "status --json --trace none.trace");
    EXPECT_EQ(none.code, 3) << none.err;
    const nlohmann::json object = nlohmann::json::parse(none.out);
    EXPECT_EQ(object["message"], "No VUZUZOD found.");
    EXPECT_TRUE(object["mode"].is_null()) << object;
    EXPECT_TRUE(std::filesystem::exists(dir.path("none.trace")));
    EXPECT_EQ(RunOn(dir, kOthers, "list").code, 3);
}

// The kernel holds the first report for longer than both of its tries
// together: the run says it waits, ends with the device-not-answering
// words, and the report is not sent a second time.
TEST(CliFakeHidapiTest, AReportTheKernelHoldsEndsTheRunWithTheNotAnsweringWords) {
    Folder dir("fake_hidapi_held");
    const auto start = std::chrono::steady_clock::now();
    const Result r = RunOn(dir, "/dev/hidraw3,0483,0000,0", "status --trace held.trace", "VZ_FAKE_HIDAPI_HOLD_MS=2300");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(Has(r.err, vz::kWaitingForDeviceText)) << r.err;
    EXPECT_TRUE(Has(r.err, vz::kNotAnsweringText)) << r.err;
    const std::string trace = dir.read("held.trace");
    EXPECT_EQ(Count(trace, " out-failed 65 0005"), 1) << trace;
    EXPECT_EQ(Count(trace, " out 65 "), 0) << trace;
}

}  // namespace
}  // namespace clitest
