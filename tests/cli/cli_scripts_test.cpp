// vuzuzod-cli in scripts and shops: paths as given, stdin and stdout, the
// last line of each job, --quiet and --json, several devices with list,
// --device and --all, and the protocol trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/bus/sim_bus.h"
#include "simulator/bus/sim_hid.h"
#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"
#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::PointLines;
using clitest::Folder;
using clitest::Result;
using nlohmann::json;

// Each test's Folder is named after the running test, so runs of different tests use separate
// folders and state files.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each point is 20 hex digits, that is 10 bytes; read-backs are compared against this exact list
// and order.
const std::vector<std::string> kPoints = {"0102030405060708090A", "0A0B0C0D0E0F10111213", "480409C048DF64660A3C"};

// Starts with two ';' header lines, which the tests expect PointLines to leave out, followed by
// one line per point.
std::string PointFile(const std::vector<std::string>& points) {
    std::string text = ";========================\n; a header line\n";
    for (const std::string& p : points) text += p + "\n";
    return text;
}

// Trailing newlines are dropped first, so "a\nb\n\n" gives "b"; text without a newline comes back
// whole, and empty text gives "".
std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// The one JSON object a run printed; a failed expectation when stdout holds anything else.
json Object(const Result& r) {
    // With exceptions off, bad JSON yields a discarded value rather than throwing. The empty
    // object returned then makes later field checks fail as mismatches instead of aborting the
    // test.
    json object = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(object.is_object()) << "stdout: " << r.out;
    return object.is_object() ? object : json::object();
}

class CliScriptsTest : public ::testing::Test {
protected:
    Folder dir{TestName()};
    // The leading and trailing spaces let this be joined straight to a command; the three
    // simulated devices are numbered 1 to 3 in this order.
    std::string three = " --simulate a.state --simulate b.state --simulate c.state ";
};

TEST_F(CliScriptsTest, StdinAndStdoutStandForFiles) {
    dir.write("in.txt", PointFile(kPoints));
    // Points from stdin, in either form; out to stdout in the text form.
    ASSERT_EQ(dir.run("--simulate dev.state write-points -", "in.txt").code, 0);
    ASSERT_EQ(dir.run("convert in.txt in.gpx").code, 0);
    Result gpx = dir.run("--simulate dev.state write-points -", "in.gpx");
    ASSERT_EQ(gpx.code, 0) << gpx.err;
    // The write from in.txt already put 3 points on dev.state, so the GPX write brings the total
    // to 6.
    EXPECT_EQ(LastLine(gpx.err), "Wrote 3 user points; the device now holds 6 of 819");
    // --last 3 takes the newest three, which are the ones from the GPX file and so equal kPoints.
    Result out = dir.sim("read-points - --last 3");
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(PointLines(out.out), kPoints);
    EXPECT_EQ(LastLine(out.err), "Saved 3 user points to stdout");

    // The checks read stdin; --image - writes the image's bytes to stdout.
    Result check = dir.run("check-points - --image -", "in.txt");
    ASSERT_EQ(check.code, 0) << check.err;
    // The image is the last 32 bytes of stdout, and its first two bytes hold the count 3 high byte
    // first, the layout SaveDeviceWithPoints builds. This needs stdout to be at least 32 bytes;
    // otherwise substr throws.
    EXPECT_EQ(check.out.substr(check.out.size() - 32, 2), std::string("\x00\x03", 2));
    Result hex = dir.run("check-firmware -", Fixture("firmware/data/version_german.hex"));
    EXPECT_EQ(hex.code, 0) << hex.err;
    EXPECT_TRUE(Has(hex.out, "Software Version : 3.1")) << hex.out;
    dir.write("junk.txt", "no points\n");
    // A file with no point lines is refused with exit code 1.
    EXPECT_EQ(dir.run("check-points -", "junk.txt").code, 1);
}

// The copies of stdin and stdout live in a private folder of their own in
// the temporary folder, and go with it when the run ends, whether the job
// was done or refused.
TEST_F(CliScriptsTest, StdinAndStdoutCopiesLeaveNothingBehind) {
    dir.write("in.txt", PointFile(kPoints));
    dir.write("junk.txt", "no points\n");
    // An empty folder of its own for TMPDIR, so any leftover from a run shows as a non-empty
    // folder.
    const std::filesystem::path temporary = dir.path("temporary");
    std::filesystem::create_directory(temporary);
    const char* before = std::getenv("TMPDIR");
    // The old value is copied because setenv may overwrite the storage getenv's pointer refers to.
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    struct Case {
        std::string arguments, stdinFile;
        int code;
    } cases[] = {
        {"--simulate dev.state write-points -", "in.txt", 0},
        {"--simulate dev.state read-points -", "/dev/null", 0},
        {"--simulate dev.state write-points -", "junk.txt", 1},
        {"check-points -", "in.txt", 0},
    };
    // EXPECT rather than ASSERT, so the loop always reaches the restore of TMPDIR below. Cases
    // cover success, an empty stdin and a refused job.
    for (const Case& c : cases) {
        EXPECT_EQ(dir.run(c.arguments, c.stdinFile).code, c.code) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << c.arguments;
    }
    // Without this restore, the changed TMPDIR would stay in effect for later tests in this
    // process.
    if (before) ::setenv("TMPDIR", kept.c_str(), 1); else ::unsetenv("TMPDIR");
}

// One set of options goes on every call; where nothing is asked, --yes does nothing.
TEST_F(CliScriptsTest, YesAndSimulateGoWithEveryCommand) {
    dir.write("in.txt", PointFile(kPoints));
    EXPECT_EQ(dir.sim("status --yes").code, 0);
    EXPECT_EQ(dir.sim("write-points in.txt --yes").code, 0);
    Result check = dir.sim("check-points in.txt --yes");
    EXPECT_EQ(check.code, 0) << check.err;
    // A check prints only the count line to stdout; everything else goes to stderr.
    EXPECT_EQ(check.out, "User points : 3\n");
    // No device is involved in a check: no remark about unplugging it.
    Result hex = dir.sim("check-firmware " + Fixture("firmware/data/version_german.hex") + " --yes");
    EXPECT_EQ(hex.code, 0);
    EXPECT_FALSE(Has(hex.err, "unplug")) << hex.err;
}

TEST_F(CliScriptsTest, EveryJobEndsWithALineThatSaysWhatWasDone) {
    dir.write("in.txt", PointFile(kPoints));
    const std::string hex = Fixture("firmware/data/version_german.hex");
    const std::string mdb = Fixture("database/data/worked.MDB");
    struct Case {
        std::string arguments, last;
    };
    // The cases share one dev.state and run in order. The reads need the write before them, erase
    // comes after them, and replug brings the device back to user data mode after the firmware
    // download put it in upgrade mode.
    const Case cases[] = {
        {"write-points in.txt", "Wrote 3 user points; the device now holds 3 of 819"},
        {"read-points backup.txt", "Saved 3 user points to backup.txt"},
        {"read-points two.gpx --last 2", "Saved 2 user points to two.gpx"},
        {"erase-points --yes", "Erased every user point; the device now holds 0 of 819"},
        {"check-points in.txt", "Checked in.txt: 3 user points, as write-points would send them"},
        {"check-points in.txt --image area.bin",
         "Checked in.txt: 3 user points, as write-points would send them; wrote its 32-byte image to area.bin"},
        {"firmware " + hex + " --yes",
         "Downloaded the firmware of " + hex + " (version 3.1); re-plug the device to leave upgrade mode"},
        {"replug", "Re-plugged: the simulated VUZUZOD is in user data mode."},
        {"database " + mdb + " --yes",
         "Downloaded the point database of " + mdb + "; re-plug the device to leave upgrade mode"},
        {"dump memory.bin", "Wrote the memory of sim:dev.state to memory.bin"},
        {"convert in.txt in.kml", "Converted 3 points from in.txt to in.kml"},
    };
    for (const Case& c : cases) {
        Result r = dir.sim(c.arguments);
        EXPECT_EQ(r.code, 0) << c.arguments << ": " << r.err;
        EXPECT_EQ(LastLine(r.err), c.last) << c.arguments;
        // Said once, not echoed after the job's own words.
        EXPECT_EQ(r.err.find(c.last), r.err.rfind(c.last)) << c.arguments << ": " << r.err;
    }
}

TEST_F(CliScriptsTest, QuietLeavesOnlyErrors) {
    dir.write("in.txt", PointFile(kPoints));
    // Both -q and --quiet are accepted, before or after the command.
    for (const char* arguments : {"write-points in.txt --quiet", "-q read-points out.txt", "status -q",
                                  "erase-points --yes -q", "check-points in.txt -q"}) {
        Result r = dir.sim(arguments);
        EXPECT_EQ(r.code, 0) << arguments;
        EXPECT_EQ(r.err, "") << arguments;
        EXPECT_EQ(r.out, "") << arguments;
    }
    // The loop's erase-points left the device empty, so this read fails, and the error still shows
    // under --quiet.
    Result failed = dir.sim("read-points more.txt --quiet");
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err, "Error: There is no saved user data in VUZUZOD\n");
    // A file that cannot be written is an error too, also where the check's export runs quietly.
    dir.write("taken.kml", "");
    for (const std::string& arguments : {std::string("dump taken.kml -q"), std::string("convert in.txt taken.kml -q"),
                                         "check-database " + Fixture("database/data/worked.MDB") + " --export taken.kml"}) {
        Result taken = dir.sim(arguments);
        EXPECT_EQ(taken.code, 1) << arguments;
        EXPECT_TRUE(Has(taken.err, "Error: taken.kml exists already. Nothing was written. Use --force to replace it.\n")) << arguments << ": " << taken.err;
    }
}

TEST_F(CliScriptsTest, JsonGivesOneObjectPerRun) {
    dir.write("in.txt", PointFile(kPoints));
    // Object adds a failed expectation if stdout holds anything but one object.
    json written = Object(dir.sim("write-points in.txt --json"));
    EXPECT_EQ(written["command"], "write-points");
    EXPECT_EQ(written["ok"], true);
    EXPECT_EQ(written["exitCode"], 0);
    EXPECT_EQ(written["points"], 3);
    EXPECT_EQ(written["total"], 3);
    EXPECT_EQ(written["capacity"], 819);
    EXPECT_EQ(written["file"], "in.txt");
    EXPECT_EQ(written["device"], "sim:dev.state");

    json status = Object(dir.sim("status --json"));
    EXPECT_EQ(status["linked"], true);
    EXPECT_EQ(status["mode"], "user data");
    EXPECT_TRUE(status["modeCode"].is_number()) << status;

    // --json is accepted before the command as well as after it.
    json read = Object(dir.sim("--json read-points out.gpx --last 2"));
    EXPECT_EQ(read["points"], 2);
    EXPECT_EQ(read["message"], "Saved 2 user points to out.gpx");

    json firmware = Object(dir.run("check-firmware " + Fixture("firmware/data/version_german.hex") + " --json"));
    EXPECT_EQ(firmware["version"], (json{{"major", 3}, {"minor", 1}}));
    EXPECT_EQ(firmware["language"], "GERMAN");
    EXPECT_EQ(firmware["imageBytes"], 32768);

    json database = Object(dir.run("check-database " + Fixture("database/data/worked.MDB") + " --json"));
    EXPECT_EQ(database["dbVersion"], 0x233F7EFB);
    EXPECT_EQ(database["stamp"], "2008-12-31 23:59:59");
    EXPECT_EQ(database["sectors"], (json{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(database["records"], 1);

    // A failure is an object too, with the reason and the exit code.
    Result refused = dir.sim("read-points out.gpx --json");
    EXPECT_EQ(refused.code, 1);
    json failed = Object(refused);
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["exitCode"], 1);
    EXPECT_TRUE(Has(failed["message"].get<std::string>(), "exists already")) << failed;
    // Without --simulate no device is found, and that outcome's exit code is 3.
    json none = Object(dir.run("status --json"));
    EXPECT_EQ(none["exitCode"], 3);
}

// A device state file for a VUZUZOD that holds the given points.
void SaveDeviceWithPoints(const Folder& dir, const std::string& state, std::uint16_t count) {
    sim::Vuzuzod device;
    // The area is a two-byte count, high byte first, followed by 10 bytes per point, all 0x11. For
    // count 2 it is 22 bytes, starting 0x00 0x02.
    std::vector<std::uint8_t> area(2 + 10u * count, 0x11);
    area[0] = static_cast<std::uint8_t>(count >> 8);
    area[1] = static_cast<std::uint8_t>(count);
    device.setUserArea(area);
    std::string error;
    // An ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(sim::SaveVuzuzodState(device, dir.path(state).string(), &error)) << error;
}

TEST_F(CliScriptsTest, ListShowsEveryDeviceAndAJobNeverPicksOneSilently) {
    // Only b gets points; a and c stay empty, which is why reading from device 1 fails below.
    SaveDeviceWithPoints(dir, "b.state", 2);
    Result list = dir.run(three + "list");
    ASSERT_EQ(list.code, 0) << list.err;
    // Numbered from 1, each with the port it is plugged in.
    EXPECT_EQ(list.out,
              "1  port 1-1  sim:a.state  user data mode\n2  port 1-2  sim:b.state  user data mode\n"
              "3  port 1-3  sim:c.state  user data mode\n");
    json listed = Object(dir.run(three + "list --json"));
    ASSERT_EQ(listed["devices"].size(), 3u);
    EXPECT_EQ(listed["devices"][1]["index"], 2);
    EXPECT_EQ(listed["devices"][1]["port"], "1-2");
    EXPECT_EQ(listed["devices"][1]["serial"], nullptr);
    EXPECT_EQ(listed["devices"][1]["path"], "sim:b.state");
    EXPECT_EQ(listed["devices"][1]["openable"], true);
    EXPECT_EQ(listed["devices"][1]["mode"], "user data");

    // With several devices and neither --device nor --all, the job is refused, lists the devices,
    // and creates no output file.
    Result refused = dir.run(three + "read-points out.txt");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Has(refused.err, "3 VUZUZODs are attached")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "  2  port 1-2  sim:b.state")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.txt")));

    // By path, by number and by port, the same device.
    Result byPath = dir.run(three + "--device sim:b.state read-points by-path.txt");
    ASSERT_EQ(byPath.code, 0) << byPath.err;
    ASSERT_EQ(dir.run(three + "--device 2 read-points by-index.txt").code, 0);
    ASSERT_EQ(dir.run(three + "--device port:1-2 read-points by-port.txt").code, 0);
    // Path, number and port must all select b, which holds 2 points.
    EXPECT_EQ(PointLines(dir.read("by-path.txt")).size(), 2u);
    EXPECT_EQ(PointLines(dir.read("by-index.txt")), PointLines(dir.read("by-path.txt")));
    EXPECT_EQ(PointLines(dir.read("by-port.txt")), PointLines(dir.read("by-path.txt")));
    EXPECT_EQ(dir.run(three + "--device 1 read-points a.txt").code, 1);  // a holds none
    // Number 0 (numbering starts at 1), number 4, port 1-4, a partial port, and an unknown path
    // each find no device and give exit code 3.
    for (const char* missing : {"--device 0 status", "--device 4 status", "--device port:1-4 status",
                                "--device port:1 status", "--device sim:d.state status"})
        EXPECT_EQ(dir.run(three + missing).code, 3) << missing;
}

TEST_F(CliScriptsTest, AllRunsOnEveryDeviceAndNamesTheOnesThatFailed) {
    dir.write("in.txt", PointFile(kPoints));
    Result all = dir.run(three + "--all write-points in.txt");
    ASSERT_EQ(all.code, 0) << all.err;
    for (const char* device : {"sim:a.state", "sim:b.state", "sim:c.state"})
        EXPECT_TRUE(Has(all.err, std::string("] done: Wrote 3 user points; the device now holds 3 of 819")) &&
                    Has(all.err, device))
            << all.err;
    EXPECT_EQ(LastLine(all.err), "Done on all 3 devices");
    for (const char* state : {"a.state", "b.state", "c.state"}) {
        // Each device is read on its own, to show every one received all three points.
        ASSERT_EQ(dir.run(std::string("--simulate ") + state + " read-points " + state + ".txt").code, 0);
        EXPECT_EQ(PointLines(dir.read(std::string(state) + ".txt")), kPoints);
    }

    // One device's fault stays its own: b's state is damaged, a and c go on.
    dir.write("b.state", "garbage");
    Result one = dir.run(three + "--all --json write-points in.txt");
    EXPECT_EQ(one.code, 1);
    EXPECT_TRUE(Has(LastLine(one.err), "2 of 3 devices done; failed: port 1-2 sim:b.state")) << one.err;
    EXPECT_TRUE(Has(one.err, "[2/3 port 1-2 sim:b.state] failed (exit 1)")) << one.err;
    json summary = Object(one);
    EXPECT_EQ(summary["failed"], (json{"sim:b.state"}));
    ASSERT_EQ(summary["devices"].size(), 3u);
    // The numbers and ports of list, the same in --all's lines and object.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(summary["devices"][i]["index"], i + 1);
        EXPECT_EQ(summary["devices"][i]["port"], "1-" + std::to_string(i + 1));
    }
    EXPECT_EQ(summary["devices"][0]["result"]["total"], 6);
    EXPECT_EQ(summary["devices"][1]["exitCode"], 1);
    EXPECT_TRUE(Has(summary["devices"][1]["result"]["message"].get<std::string>(), "damaged")) << summary;
    EXPECT_EQ(summary["devices"][2]["result"]["total"], 6);
    // The failed device's damaged state file is left as it was.
    EXPECT_EQ(dir.read("b.state"), "garbage");
}

// --all's traces are named by the device's number in list and its port.
TEST_F(CliScriptsTest, AllTracesCarryTheNumberAndThePort) {
    Result all = dir.run(three + "--all --trace t.log status");
    ASSERT_EQ(all.code, 0) << all.err;
    // Trace names are the base name, then the list number, then the port: t.log.2-1-2 is device 2
    // on port 1-2.
    for (const char* name : {"t.log.1-1-1", "t.log.2-1-2", "t.log.3-1-3"})
        EXPECT_NE(dir.read(name).find(" out "), std::string::npos) << name << " holds no report sent";
    // No file numbered 0 exists, because device numbering starts at 1.
    EXPECT_FALSE(std::filesystem::exists(dir.path("t.log.0")));
}

// Hex digits to bytes.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two digits at a time; a trailing odd digit is dropped, so "0A1" gives {0x0A}. stoul
    // throws on a non-hex pair.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// --trace is made by every command that reaches for a device: list puts
// each device's status query in it, one device after the other, and a run
// that finds no device leaves it empty.
TEST_F(CliScriptsTest, EveryCommandLeavesItsTrace) {
    // Without --all, both devices' queries go into the one trace file, each section marked by a "#
    // device N path" header line.
    const Result list = dir.run("--simulate a.state --simulate b.state list --trace list.log");
    ASSERT_EQ(list.code, 0) << list.err;
    const std::string trace = dir.read("list.log");
    const std::size_t first = trace.find("# device 1 sim:a.state\n");
    const std::size_t second = trace.find("# device 2 sim:b.state\n");
    ASSERT_NE(first, std::string::npos) << trace;
    ASSERT_NE(second, std::string::npos) << trace;
    // The slice between the two headers is device 1's section; the same sent report must appear in
    // it and again after the second header.
    EXPECT_NE(trace.substr(first, second - first).find(" out 65 0005"), std::string::npos) << trace;
    EXPECT_NE(trace.substr(second).find(" out 65 0005"), std::string::npos) << trace;
    // A single trace file; the numbered per-device files are made only by --all.
    EXPECT_FALSE(std::filesystem::exists(dir.path("list.log.0")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("list.log.1")));

    // There is only one simulated device, so device 7 is not found (exit code 3), yet the trace
    // file is still created, empty.
    const Result none = dir.sim("--device 7 status --trace none.log");
    EXPECT_EQ(none.code, 3) << none.err;
    ASSERT_TRUE(std::filesystem::exists(dir.path("none.log")));
    EXPECT_EQ(dir.read("none.log"), "");
    // Taken already: refused before anything else, as ever.
    EXPECT_EQ(dir.sim("list --trace list.log").code, 1);
}

// The reports in the trace are the ones the device took: sent again to a
// device as it was before the job, they leave it as the job left it.
TEST_F(CliScriptsTest, TheTraceHoldsEveryReportTheDeviceTook) {
    dir.write("in.txt", PointFile(kPoints));
    // This first write creates dev.state; the copy taken next is the state the traced job starts
    // from.
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    const std::string before = dir.read("dev.state");
    Result traced = dir.sim("write-points in.txt --trace trace.log");
    ASSERT_EQ(traced.code, 0) << traced.err;

    // replayed holds the state the traced job left behind.
    sim::Vuzuzod replayed;
    std::string error;
    ASSERT_TRUE(sim::LoadVuzuzodState(replayed, dir.path("dev.state").string(), &error)) << error;
    auto device = std::make_shared<sim::Vuzuzod>();
    dir.write("before.state", before);
    ASSERT_TRUE(sim::LoadVuzuzodState(*device, dir.path("before.state").string(), &error)) << error;
    sim::Bus& bus = sim::Bus::instance();
    // The bus is reset before plugging so that only the pre-job device is on it.
    bus.reset();
    bus.plug(device);
    const plat::HidBackend& hid = sim::kSimulatedHid;
    plat::FileHandle handle = hid.OpenDevicePath(sim::Bus::kDefaultPath);
    ASSERT_NE(handle, plat::kInvalidFile);

    std::istringstream lines(dir.read("trace.log"));
    long long lastTime = -1;
    int sent = 0, features = 0, inputs = 0;
    // Each trace line holds a time, a direction, a byte count and hex bytes; times must never
    // decrease.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        long long time = 0;
        std::string direction, hex;
        std::size_t length = 0;
        ASSERT_TRUE(words >> time >> direction >> length >> hex) << line;
        EXPECT_GE(time, lastTime) << line;
        lastTime = time;
        std::vector<std::uint8_t> bytes = Bytes(hex);
        ASSERT_EQ(bytes.size(), length) << line;
        // Only the sent reports are replayed into the device; feature and input lines are counted
        // only.
        if (direction == "out") {
            ++sent;
            plat::IoRecord io{};
            std::uint32_t done = 0;
            // When StartWrite returns false, the test asks GetIoResult for the outcome and expects
            // it to succeed.
            if (!hid.StartWrite(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done, &io)) {
                EXPECT_TRUE(hid.GetIoResult(handle, &io, &done, true)) << line;
            }
        } else if (direction == "feature") {
            ++features;
        } else if (direction == "in") {
            ++inputs;
        } else {
            ADD_FAILURE() << "unexpected direction: " << line;
        }
    }
    // A replay of three or fewer sends, or one with no feature report, would make the state
    // comparison below too weak to show anything.
    EXPECT_GT(sent, 3);
    EXPECT_GT(features, 0);
    hid.CloseDevice(handle);
    // Reset after closing, so no device stays on the bus for later tests.
    bus.reset();
    EXPECT_EQ(sim::VuzuzodStateBytes(*device), sim::VuzuzodStateBytes(replayed));
    // The job did change the state, so the equality above is not just two unchanged states
    // matching.
    EXPECT_NE(dir.read("before.state"), dir.read("dev.state"));

    // A trace is never written over a file, nor through a link to where
    // one may be made.
    EXPECT_EQ(dir.sim("status --trace trace.log").code, 1);
    // link.log is a link to a file that does not exist; std::filesystem::exists follows the link
    // and would call it absent, yet the run still refuses it and creates no elsewhere.log.
    std::filesystem::create_symlink(dir.path("elsewhere.log"), dir.path("link.log"));
    Result linked = dir.sim("status --trace link.log");
    EXPECT_EQ(linked.code, 1);
    EXPECT_NE(linked.err.find("link.log exists already"), std::string::npos) << linked.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("elsewhere.log")));
}

}  // namespace
