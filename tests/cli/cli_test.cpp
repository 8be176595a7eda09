// vuzuzod-cli as a script uses it: every command end to end against the
// simulated device kept in a state file, the file checks, the exit codes
// and the refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"
#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::PointLines;
using clitest::Folder;
using clitest::Result;
using Bytes = std::vector<std::uint8_t>;

// One page of the device memory as the dump shows it: page 0 holds the firmware, pages 1 to 7 the
// seven database sectors, and the user points follow at 8 * kPage = 262144. The tests cut dumps at
// these offsets, and the dump command's help gives the same 32,768.
constexpr std::size_t kPage = 32768;
// Size of the user area after the eight pages, so a full dump is 8 * 32768 + 8192 = 270336 bytes.
constexpr std::size_t kUserArea = 8192;

// Each fixture's Folder takes this name, so every test works in a directory of its own, and files
// from one test never meet another's.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matches that do not overlap: the next search starts just past the end of the last match.
// For example, "aaaa" holds "aa" twice, not three times.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Copies n bytes starting at from. The caller keeps from + n within bytes.size(), because the
// iterators are not checked.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t n) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Three records of 20 hex digits each, which is 10 bytes each (the check-points image below is 2 +
// 10 * 3 bytes). Their order matters: --last 2 must give back the last two. The third is the
// worked example's record that the database fixture also holds.
const std::vector<std::string> kPoints = {"0102030405060708090A", "0A0B0C0D0E0F10111213", "480409C048DF64660A3C"};

// Builds a point file in the text form: two lines starting with ';' come ahead of the records, one
// per line, each ended by a newline. Readers of the file must pass over the header lines.
std::string PointFile(const std::vector<std::string>& points) {
    std::string text = ";========================\n; a header line\n";
    for (const std::string& p : points) text += p + "\n";
    return text;
}

// Every test in this file runs vuzuzod-cli against files in its own Folder. dir.sim runs it on the
// simulated device in dev.state there, and dir.run runs it without one.
class CliTest : public ::testing::Test {
protected:
    Folder dir{TestName()};
};

// The program's help must list every command, and each command's own help must answer to both
// spellings with its usage line and examples, exiting 0.
TEST_F(CliTest, HelpForTheProgramAndEachCommand) {
    Result program = dir.run("--help");
    EXPECT_EQ(program.code, 0);
    EXPECT_TRUE(Has(program.out, "Exit codes"));
    EXPECT_TRUE(Has(program.out, "Examples:"));
    for (const char* command : {"status", "firmware", "database", "read-points", "write-points", "erase-points",
                                "check-firmware", "check-database", "check-points", "dump", "replug"}) {
        EXPECT_TRUE(Has(program.out, std::string("  ") + command)) << command;
        // "X --help" and "help X" must give the same kind of page, so both forms are tried for
        // each command.
        for (const std::string& form : {std::string(command) + " --help", std::string("help ") + command}) {
            Result own = dir.run(form);
            EXPECT_EQ(own.code, 0) << form;
            EXPECT_TRUE(Has(own.out, std::string("vuzuzod-cli [--simulate STATE] ") + command)) << form;
            EXPECT_TRUE(Has(own.out, "Examples:\n  vuzuzod-cli")) << form;
        }
    }
    // The dump command's help states the page size in the same grouped form, 32,768 bytes, the
    // same value as kPage.
    EXPECT_TRUE(Has(dir.run("dump --help").out, "32,768 bytes"));
}

// Usage faults must exit 2 and name the program on stderr, before anything on disk or on the
// device is touched.
TEST_F(CliTest, WrongUsageExitsWith2AndTouchesNothing) {
    // Covers missing and extra arguments, bad or missing --last values, options given to commands
    // that do not take them, --all with commands that act on one device, --json where stdout
    // carries the points, and an empty --simulate path.
    const char* cases[] = {
        "",
        "flash x.hex",
        "status --force",
        "read-points",
        "read-points a.txt b.txt",
        "erase-points now",
        "read-points a.txt --last 0",
        "read-points a.txt --last many",
        "read-points a.txt --last",
        "write-points a.txt --last 3",
        "firmware a.hex --image out.bin",
        "dump out.bin",
        "replug",
        "--simulate '' status",
        "--simulate dev.state --all --device 0 status",
        "--simulate dev.state --all read-points out.txt",
        "--simulate dev.state --all write-points -",
        "--simulate dev.state --all dump out.bin",
        "--simulate dev.state list --device 0",
        "--simulate dev.state --json read-points -",
        "--device 0 convert a.txt b.gpx",
        "--trace - status",
        "help status firmware",
    };
    for (const char* arguments : cases) {
        Result r = dir.run(arguments);
        EXPECT_EQ(r.code, 2) << arguments;
        EXPECT_TRUE(Has(r.err, "vuzuzod-cli: ")) << arguments << ": " << r.err;
    }
    // Several cases name dev.state, yet no state file appears, so each refusal came before the
    // simulator was opened.
    EXPECT_FALSE(std::filesystem::exists(dir.path("dev.state")));
}

// Without --simulate the tests have no device to reach, so each device command must exit 3 with
// the not-found message.
TEST_F(CliTest, WithoutADeviceExitsWith3) {
    for (const char* arguments : {"status", "read-points out.txt", "erase-points --yes"}) {
        Result r = dir.run(arguments);
        EXPECT_EQ(r.code, 3) << arguments;
        EXPECT_TRUE(Has(r.err, "No VUZUZOD found.")) << arguments << ": " << r.err;
    }
}

// The first run on a missing state file creates dev.state with a linked device in user data mode
// and no points.
TEST_F(CliTest, ANewSimulatedDeviceIsLinkedInUserDataModeAndEmpty) {
    Result status = dir.sim("status");
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.out, "KORVANTE is linked\nUSER DATA MODE\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path("dev.state")));

    // Reading an empty device fails with 1 and leaves no output file behind.
    Result read = dir.sim("read-points out.txt");
    EXPECT_EQ(read.code, 1);
    EXPECT_TRUE(Has(read.err, "Error: There is no saved user data in VUZUZOD")) << read.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.txt")));
}

// While another program's job has the device, no command of this one asks
// it anything, not even its mode: a command in the middle of that job's
// transfer would make the device drop the rest of it. status and every job
// say it is busy and trace no report; list shows it in use; the device is
// left as it was.
TEST_F(CliTest, ADeviceThatAnotherProgramsJobHasIsAskedNothing) {
    // Points are stored first so that the state has content, and its bytes can later prove that
    // nothing changed.
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    // Snapshot of the state file before the lock is faked; it is compared at the end of the test.
    const Bytes before = dir.bytes("dev.state");
    const std::string busy = "The VUZUZOD is busy: another program is running a job on it, so nothing was done.";
    ::setenv("VZ_SIM_JOB_LOCK_ELSEWHERE", "1", 1);
    // --yes keeps the firmware job from stopping at its confirmation question, so the busy check
    // is what must stop it.
    const std::string firmware = "firmware " + Fixture("firmware/data/version_german.hex") + " --yes";
    // Only EXPECT checks run between setenv and unsetenv, so a failure never returns early and
    // leaves the variable set for later tests.
    for (const std::string& command :
         {std::string("status"), std::string("read-points out.txt"), std::string("write-points in.txt"),
          std::string("erase-points --yes"), firmware}) {
        SCOPED_TRACE(command);
        // The trace is removed before each run; otherwise a run that wrote no trace would be
        // judged by the one before it.
        std::filesystem::remove(dir.path("trace.txt"));
        Result r = dir.sim("--trace trace.txt " + command);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, busy)) << r.err;
        const std::string trace = dir.read("trace.txt");
        // " out " and " feature " in the trace mark reports sent to the device. Neither may
        // appear, so not even the mode was asked.
        EXPECT_FALSE(Has(trace, " out ") || Has(trace, " feature ")) << trace;
        if (command == "status") {
            // Only status prints lines to stdout: the link line, then the mode word, which here
            // names the other program.
            EXPECT_EQ(r.out, "KORVANTE is linked\nIN USE BY ANOTHER PROGRAM\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.txt")));
    // The JSON form gives the mode as "busy" and ok as false, so a script does not take the device
    // as ready.
    Result json = dir.sim("status --json");
    EXPECT_TRUE(Has(json.out, "\"mode\":\"busy\"")) << json.out;
    EXPECT_TRUE(Has(json.out, "\"ok\":false")) << json.out;
    Result list = dir.sim("list");
    EXPECT_TRUE(Has(list.out, "in use by another program")) << list.out << list.err;
    ::unsetenv("VZ_SIM_JOB_LOCK_ELSEWHERE");
    // The variable is already cleared here. Byte-for-byte equality shows that no refused command
    // changed the device.
    EXPECT_EQ(dir.bytes("dev.state"), before);
    // With the fake lock gone, the same state answers status normally again.
    EXPECT_EQ(dir.sim("status").code, 0) << "free again once that job has ended";
}

TEST_F(CliTest, WrittenPointsReadBackTheSame) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);

    // Reading without --last gives every stored record and reports the count on stderr.
    Result all = dir.sim("read-points all.txt");
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(Has(all.err, "Total User Points : 3")) << all.err;
    EXPECT_EQ(PointLines(dir.read("all.txt")), kPoints);

    // --last 2 keeps the last two records in their stored order, which are kPoints[1] and
    // kPoints[2].
    ASSERT_EQ(dir.sim("read-points last.txt --last 2").code, 0);
    EXPECT_EQ(PointLines(dir.read("last.txt")), std::vector<std::string>(kPoints.begin() + 1, kPoints.end()));

    // The path is used as given: the save dialog's default extension is the dialog's.
    ASSERT_EQ(dir.sim("read-points plain").code, 0);
    // The file is written exactly at the name given, without an added .txt.
    EXPECT_EQ(PointLines(dir.read("plain")), kPoints);
    EXPECT_FALSE(std::filesystem::exists(dir.path("plain.txt")));

    // A second write appends.
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    ASSERT_EQ(dir.sim("read-points twice.txt").code, 0);
    // Three records written twice: 3 + 3 = 6, because a write adds to what is stored and never
    // replaces it.
    EXPECT_EQ(PointLines(dir.read("twice.txt")).size(), 6u);
}

// The map formats follow the file's name, both ways, and give back every byte.
TEST_F(CliTest, PointsGoOutAndComeBackAsMapFiles) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    // Each extension picks a map format for saving and again for reading back.
    for (const char* name : {"pts.gpx", "pts.kml", "pts.kmz", "pts.geojson", "pts.csv"}) {
        SCOPED_TRACE(name);
        Result saved = dir.sim(std::string("read-points ") + name);
        ASSERT_EQ(saved.code, 0) << saved.err;
        // The first record's hex must not appear in the saved file, which shows the file is not in
        // the text form.
        EXPECT_FALSE(Has(dir.read(name), "0102030405060708090A"));  // not the text form
        // Erasing before the write-back means the final read holds only what came back from the
        // map file.
        ASSERT_EQ(dir.sim("erase-points --yes").code, 0);
        Result back = dir.sim(std::string("write-points ") + name);
        ASSERT_EQ(back.code, 0) << back.err;
        // The text form is read back so the records can be compared byte for byte with kPoints.
        ASSERT_EQ(dir.sim(std::string("read-points back-") + name + ".txt").code, 0);
        EXPECT_EQ(PointLines(dir.read(std::string("back-") + name + ".txt")), kPoints);
    }
}

// KMZ, gpsbabel's KML zipped by zip: written to the device from a file and
// from stdin (told by the zip signature); a zip bomb, a cut archive and a
// file that is no zip are refused with the reason and nothing written.
TEST_F(CliTest, KmzToTheDeviceAndHostileArchivesRefused) {
    // A KMZ fixture of three places; it is written twice below, once from its path and once as
    // stdin.
    const std::string babel = Fixture("formats/data/cams.kmz");
    Result written = dir.sim("write-points " + babel);
    ASSERT_EQ(written.code, 0) << written.err;
    // The second argument names the file given as stdin to the "-" input.
    Result piped = dir.run("--simulate dev.state write-points -", babel);
    ASSERT_EQ(piped.code, 0) << piped.err;
    ASSERT_EQ(dir.sim("read-points all.kml").code, 0);
    const std::string kml = dir.read("all.kml");
    // Each place must come out in the KML with its coordinates as stored, longitude first.
    for (const char* place : {"11.5755,48.1374", "-3.70379,40.41678", "121.20929,-33.86882"})
        EXPECT_TRUE(Has(kml, place)) << place;
    ASSERT_EQ(dir.sim("read-points all.txt").code, 0);
    const std::vector<std::string> stored = PointLines(dir.read("all.txt"));
    // Three places from the file plus three from stdin give 6 records. This list is what the
    // device must still hold after the refusals below.
    EXPECT_EQ(stored.size(), 6u);

    std::ifstream in(babel, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeping only the first 300 bytes drops the archive's end, where its list of entries lies.
    // The refusal quotes that size.
    dir.write("cut.kmz", archive.substr(0, 300));
    // A KML text saved under a .kmz name, which does not begin as a zip.
    dir.write("text.kmz", kml);
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {Fixture("formats/data/bomb.kmz"), "doc.kml in the KMZ archive inflates to more than 200 times its compressed size"},
        {dir.path("cut.kmz"), "The KMZ archive is damaged: its list of entries, at its end, is missing or broken; "
                              "the file may be cut short (300 bytes)."},
        {dir.path("text.kmz"), "This is not a KMZ file: a KMZ is a zip archive, and this file does not begin as one."},
    };
    // Each hostile file must exit 1 with its own reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Result refused = dir.sim("write-points " + c.file);
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(Has(refused.err, c.says)) << refused.err;
    }
    // On stdin a zip is told by its signature, whatever it holds.
    Result bombPiped = dir.run("--simulate dev.state write-points -", Fixture("formats/data/bomb.kmz"));
    EXPECT_EQ(bombPiped.code, 1);
    EXPECT_TRUE(Has(bombPiped.err, "times its compressed size")) << bombPiped.err;
    // The stored records are unchanged, so none of the refused archives wrote anything.
    ASSERT_EQ(dir.sim("read-points after.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("after.txt")), stored);
}

// OV2, as gpsbabel makes it: written to the device, from a file and from
// stdin; saved as OV2 only when the user says yes to what it changes; and
// our own OV2 through the device gives back the same file.
TEST_F(CliTest, Ov2FromGpsbabelToTheDeviceAndBack) {
    // An OV2 fixture of three records (three 21-byte records come back below).
    const std::string babel = Fixture("formats/data/cams.ov2");
    Result written = dir.sim("write-points " + babel);
    ASSERT_EQ(written.code, 0) << written.err;
    Result piped = dir.run("--simulate dev.state write-points -", babel);
    ASSERT_EQ(piped.code, 0) << piped.err;
    // A POI line (longitude, latitude, quoted name) behind a ';' comment line, given as stdin so
    // that its format must be told from its content.
    dir.write("cams.csv", "; cameras\n11.5755,48.1374,\"a\"\n");
    Result pipedCsv = dir.run("--simulate dev.state write-points -", dir.path("cams.csv"));
    ASSERT_EQ(pipedCsv.code, 0) << pipedCsv.err;
    ASSERT_EQ(dir.sim("read-points all.txt").code, 0);
    // 3 from the OV2 file + 3 from stdin + 1 from the CSV = 7 records.
    EXPECT_EQ(PointLines(dir.read("all.txt")).size(), 7u);

    dir.write("in.txt", PointFile(kPoints));
    // Converting to OV2 without --yes is refused, names what OV2 loses, and creates no file.
    Result refused = dir.run("convert in.txt x.ov2");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Has(refused.err, "OV2 keeps each coordinate to 0.00001 degree and no attribute bytes")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "(--yes writes it so.)")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.ov2")));

    // The device is emptied so the round trip starts from the fixture's three records alone.
    ASSERT_EQ(dir.sim("erase-points --yes").code, 0);
    ASSERT_EQ(dir.sim("write-points " + babel).code, 0);
    ASSERT_EQ(dir.sim("read-points ours.ov2").code, 0);
    ASSERT_EQ(dir.sim("erase-points --yes").code, 0);
    // Our saved OV2 goes through the device again; the second save must match the first byte for
    // byte.
    ASSERT_EQ(dir.sim("write-points ours.ov2").code, 0);
    ASSERT_EQ(dir.sim("read-points again.ov2").code, 0);
    EXPECT_EQ(dir.read("again.ov2"), dir.read("ours.ov2"));
    // Three records of 21 bytes each: 63 bytes.
    EXPECT_EQ(dir.read("ours.ov2").size(), 3u * 21);
}

// POI lines without a header, longitude first: written to the device, saved
// and converted as POI CSV (--csv-style poi), and refused, naming the line,
// when latitude comes first.
TEST_F(CliTest, PoiCsvWithoutAHeaderBothWays) {
    // The name field holds a comma and doubled quotes, so the reader must honour CSV quoting to
    // find where the fields end.
    dir.write("cams.csv", "; speed cameras\n127.08533,37.5575,\"well, \"\"deep\"\"\",\"x\"\n");
    Result written = dir.sim("write-points cams.csv");
    ASSERT_EQ(written.code, 0) << written.err;
    Result saved = dir.sim("read-points out.csv --csv-style poi");
    ASSERT_EQ(saved.code, 0) << saved.err;
    // The POI form writes longitude, latitude, a generated name and the attribute text, with a
    // CRLF line end. The name read in is not what comes out.
    EXPECT_EQ(dir.read("out.csv"), "127.08533,37.5575,\"Point 1\",\"attribute1=0 attribute2=0\"\r\n");
    ASSERT_EQ(dir.sim("read-points header.csv").code, 0);
    // The default CSV style starts with a header row.
    EXPECT_TRUE(Has(dir.read("header.csv"), "name,latitude,longitude")) << dir.read("header.csv");

    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.run("convert in.txt poi.csv --csv-style poi").code, 0);
    // The POI style writes no header.
    EXPECT_FALSE(Has(dir.read("poi.csv"), "latitude"));
    ASSERT_EQ(dir.run("convert poi.csv back.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("back.txt")), kPoints);

    // Here the first column holds 37.5575 and the second 127.08533, so the value taken as latitude
    // lies beyond 90 degrees.
    dir.write("swapped.csv", "37.5575,127.08533,\"well\"\n");
    Result refused = dir.sim("write-points swapped.csv");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Has(refused.err, "line 1: the latitude 127.08533 is beyond 90 degrees.")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "seem to be swapped")) << refused.err;

    // GIS columns: X and Y, or a WKT point.
    dir.write("gis.csv", "FID,X,Y\n1,127.08533,37.5575\n");
    dir.write("wkt.csv", "WKT\n\"POINT (127.08533 37.5575)\"\n");
    for (const char* name : {"gis.csv", "wkt.csv"}) {
        // --first 1 writes only the file's one point, as with any write.
        Result gis = dir.sim(std::string("write-points ") + name + " --first 1");
        EXPECT_EQ(gis.code, 0) << gis.err;
    }
    ASSERT_EQ(dir.sim("read-points all.txt").code, 0);
    // One POI point and the two GIS points, all at the same place with zero attribute bytes. They
    // share their first eight bytes with the worked record but end in 0000 instead of 0A3C.
    EXPECT_EQ(PointLines(dir.read("all.txt")), std::vector<std::string>(3, "480409C048DF64660000"));

    // lon-first is not a CSV style, and --csv-style is not accepted by write-points; both are
    // usage faults (2).
    EXPECT_EQ(dir.run("convert in.txt x.csv --csv-style lon-first").code, 2);
    // --csv-style applies only when a CSV is saved, so write-points refuses it as a usage fault.
    EXPECT_EQ(dir.sim("write-points in.txt --csv-style poi").code, 2);
}

TEST_F(CliTest, ConvertChangesAnyReadableFileIntoAnyWritableOne) {
    dir.write("in.txt", PointFile(kPoints));
    Result r = dir.run("convert in.txt out.gpx");
    ASSERT_EQ(r.code, 0) << r.err;
    // The convert summary on stderr names the count and both files.
    EXPECT_TRUE(Has(r.err, "Converted 3 points from in.txt to out.gpx")) << r.err;
    ASSERT_EQ(dir.run("convert out.gpx back.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("back.txt")), kPoints);

    // A database's points, as the upgrade would send them, onto a map.
    r = dir.run("convert " + Fixture("database/data/worked.MDB") + " db.kml");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(dir.read("db.kml"), "<Placemark>"));
    ASSERT_EQ(dir.run("convert db.kml db.txt").code, 0);
    EXPECT_TRUE(Has(dir.read("db.txt"), "480409C048DF64660A3C"));  // the worked example's record

    // Points without attributes take the ones given.
    dir.write("found.csv", "name;lat;lon\nwell;37,5575;127,08533\n");
    // --attributes 10,60 fills the missing bytes: 10 is 0x0A and 60 is 0x3C, the record's last two
    // bytes 0A3C.
    ASSERT_EQ(dir.run("convert found.csv found.txt --attributes 10,60").code, 0);
    EXPECT_EQ(PointLines(dir.read("found.txt")), std::vector<std::string>{"480409C048DF64660A3C"});
}

TEST_F(CliTest, CheckDatabaseShowsTheDatabaseOnAMap) {
    // --export writes the database's points as a map, and the same run still prints the db_ver
    // line.
    Result r = dir.run("check-database " + Fixture("database/data/worked.MDB") + " --export db.gpx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "db_ver")) << r.out;
    EXPECT_TRUE(Has(dir.read("db.gpx"), "<wpt "));
    ASSERT_EQ(dir.run("convert db.gpx db.txt").code, 0);
    EXPECT_TRUE(Has(dir.read("db.txt"), "480409C048DF64660A3C"));
    // A refused database exports nothing.
    dir.write("bad.MDB", "not a header\n");
    // A database that is refused exits 1 and writes no export file.
    EXPECT_EQ(dir.run("check-database bad.MDB --export bad.kml").code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("bad.kml")));
    // check-points takes no --export; the usage fault (2) comes before the missing x.txt could
    // give 1.
    EXPECT_EQ(dir.run("check-points x.txt --export x.kml").code, 2);
}

// The seven sectors but their band bytes, which each form of database
// file works out in its own way (MDB from the degrees, text from the first
// bytes of the record).
Bytes WithoutBands(Bytes sectors) {
    for (std::size_t k = 0; k + 5 < sectors.size(); k += kPage) sectors[k + 5] = 0;
    return sectors;
}

// Points from a map become a database the upgrade takes, packing the same
// records as the database they came from.
TEST_F(CliTest, MapPointsBecomeADatabaseTheUpgradeTakes) {
    const std::string mdb = Fixture("database/data/worked.MDB");
    // The MDB gives both the map and the sector image that the made database must match.
    ASSERT_EQ(dir.run("check-database " + mdb + " --export db.kml --image original.bin").code, 0);
    // The stamp is given so that db_ver comes out equal to the MDB's, which leaves only the band
    // bytes to differ.
    Result made = dir.run("convert db.kml db.txt --database-stamp \"2008-12-31 23:59:59\"");
    ASSERT_EQ(made.code, 0) << made.err;
    Result check = dir.run("check-database db.txt --image again.bin");
    ASSERT_EQ(check.code, 0) << check.err;
    EXPECT_TRUE(Has(check.out, "db_ver : 0x233F7EFB (31/12/2008 - 23:59:59)")) << check.out;
    // Apart from the band bytes, the database made from map points packs the same sectors as the
    // MDB it came from.
    EXPECT_EQ(WithoutBands(dir.bytes("again.bin")), WithoutBands(dir.bytes("original.bin")));

    // The made database is sent to the device, then pages 1 to 7 of the dump must equal its image,
    // bands included.
    Result job = dir.sim("database db.txt --yes");
    ASSERT_EQ(job.code, 0) << job.err;
    ASSERT_EQ(dir.sim("dump memory.bin").code, 0);
    EXPECT_EQ(Slice(dir.bytes("memory.bin"), kPage, 7 * kPage), dir.bytes("again.bin"));

    // A thirteenth month, the year 1999 and a word: each is refused with 1, and no file is left.
    for (const char* stamp : {"2008-13-01 00:00:00", "1999-01-01 00:00:00", "yesterday"}) {
        SCOPED_TRACE(stamp);
        EXPECT_EQ(dir.run("convert db.kml bad.txt --database-stamp \"" + std::string(stamp) + "\"").code, 1);
        EXPECT_FALSE(std::filesystem::exists(dir.path("bad.txt")));
    }
}

TEST_F(CliTest, ConvertRefusals) {
    // The second record's latitude is beyond the pole.
    dir.write("odd.txt", PointFile({"480409C048DF64660A3C", "49A4CB8048DF64660A3C"}));
    Result refused = dir.run("convert odd.txt odd.kml");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Has(refused.err, "cannot stand on a map")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "--leave-out")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("odd.kml")));
    // --leave-out drops the record that cannot be placed, converts the rest and reports how many
    // were left out.
    Result kept = dir.run("convert odd.txt odd.kml --leave-out");
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_TRUE(Has(kept.err, "Left out 1 of the 2 records")) << kept.err;

    // A file with no record refuses the conversion.
    dir.write("junk.txt", "nothing here\n");
    EXPECT_EQ(dir.run("convert junk.txt junk.gpx").code, 1);
    // odd.kml now exists from the previous run, so the same conversion must refuse rather than
    // replace it.
    EXPECT_EQ(dir.run("convert odd.txt odd.kml").code, 1);  // never over a file
    // An extension with no known format exits 1, not 2.
    EXPECT_EQ(dir.run("convert odd.txt odd.doc").code, 1);
    // A missing output name and an attribute of 300, which a byte cannot hold, are usage faults
    // (2), as is --leave-out on read-points.
    EXPECT_EQ(dir.run("convert odd.txt").code, 2);
    EXPECT_EQ(dir.run("convert odd.txt x.gpx --attributes 300,1").code, 2);
    EXPECT_EQ(dir.run("read-points x.txt --leave-out").code, 2);
}

TEST_F(CliTest, ReadPointsRefusals) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    dir.write("taken.txt", "mine");

    struct Case {
        const char* arguments;
        const char* message;
    };
    // One existing file without --force, and a --last larger than the three stored points; both
    // exit 1.
    const Case cases[] = {
        {"read-points taken.txt", "Error: taken.txt exists already. Nothing was read. Use --force to replace it."},
        {"read-points more.txt --last 4", "Please re-input the number under total number of user points"},
    };
    for (const Case& c : cases) {
        Result r = dir.sim(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments;
        EXPECT_TRUE(Has(r.err, c.message)) << c.arguments << ": " << r.err;
    }
    // The refused run left the existing file untouched and did not create more.txt.
    EXPECT_EQ(dir.read("taken.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(dir.path("more.txt")));
}

// --force replaces a file there, whole; without it the refusal says how.
// The file to save is checked before the device is read.
TEST_F(CliTest, ReadPointsChecksItsFileFirstAndForceReplacesIt) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    dir.write("taken.txt", "mine");
    // Dump of the memory before the refusals, so the after dump can show nothing changed.
    ASSERT_EQ(dir.sim("dump before.bin").code, 0);

    struct Case {
        const char* arguments;
        const char* message;
    };
    // Each message is compared whole, so any line from reading the device ahead of the file check
    // would fail the test.
    const Case refusals[] = {
        {"read-points taken.txt", "Error: taken.txt exists already. Nothing was read. Use --force to replace it.\n"},
        {"read-points nodir/sub/out.gpx", "Error: cannot create nodir/sub/out.gpx: No such file or directory. "
                                          "Nothing was read.\n"},
        {"read-points in.txt/out.txt --force", "Error: cannot create in.txt/out.txt: Not a directory. "
                                               "Nothing was read.\n"},
    };
    for (const Case& c : refusals) {
        Result r = dir.sim(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments;
        // The refusal is the whole output: no read of the device before it.
        EXPECT_EQ(r.err, c.message) << c.arguments;
    }
    // The file and the memory are unchanged after every refusal.
    EXPECT_EQ(dir.read("taken.txt"), "mine");
    ASSERT_EQ(dir.sim("dump after.bin").code, 0);
    EXPECT_EQ(dir.bytes("after.bin"), dir.bytes("before.bin"));

    // --force replaces the whole file with the records, dropping the earlier "mine".
    Result forced = dir.sim("read-points taken.txt --force");
    ASSERT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(PointLines(dir.read("taken.txt")), kPoints);
    // dump accepts --force as well, and the new dump must equal the one taken after the refusals.
    ASSERT_EQ(dir.sim("dump before.bin --force").code, 0);
    EXPECT_EQ(dir.bytes("before.bin"), dir.bytes("after.bin"));
    // convert takes --force the same way.
    ASSERT_EQ(dir.run("convert in.txt taken.txt --force").code, 0);
    EXPECT_EQ(PointLines(dir.read("taken.txt")), kPoints);

    // Only commands that save a file take it.
    for (const char* arguments : {"status --force", "write-points in.txt --force", "check-points in.txt --force"})
        EXPECT_EQ(dir.sim(arguments).code, 2) << arguments;
}

// What the user reads names what the user gave: stdin and stdout, never
// the temporary file that stands for them; one word "Error" to a line; and
// a question answered No ends the run with a line that says so.
TEST_F(CliTest, MessagesNameWhatTheUserGave) {
    dir.write("in.txt", PointFile(kPoints));
    dir.write("junk.txt", "junk\n");
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);

    // "-" saves to stdout, and the message names stdout.
    Result piped = dir.sim("read-points -");
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_TRUE(Has(piped.err, "Saved 3 user points to stdout\n")) << piped.err;
    // junk.txt is given as stdin, so the refusal must name stdin.
    Result junk = dir.run("--simulate dev.state write-points -", "junk.txt");
    EXPECT_EQ(junk.code, 1);
    EXPECT_TRUE(Has(junk.err, "Error: The file stdin holds no user points.")) << junk.err;
    // Neither message may show a name starting with vuzuzod-cli-.
    for (const Result& r : {piped, junk}) EXPECT_FALSE(Has(r.err, "vuzuzod-cli-")) << r.err;

    Result missing = dir.run("convert missing.txt out.gpx");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(Has(missing.err, "Error opening file.")) << missing.err;
    // An error that already begins with its own wording is not given a second "Error:" prefix.
    EXPECT_FALSE(Has(missing.err, "Error: Error")) << missing.err;

    // Without --yes and with no terminal to answer, the question counts as answered No, and the
    // last line says so.
    Result declined = dir.sim("erase-points");
    EXPECT_EQ(declined.code, 1);
    EXPECT_TRUE(declined.err.ends_with("Not confirmed; nothing was done.\n")) << declined.err;
}

TEST_F(CliTest, EraseNeedsYesWhenStdinIsNoTerminal) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);

    // The refusal repeats the device's question and tells how to answer it without a terminal.
    Result refused = dir.sim("erase-points");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Has(refused.err, "Delete User Data: Delete ALL User Data ?")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "pass --yes")) << refused.err;
    // The points survive the refused erase.
    ASSERT_EQ(dir.sim("read-points kept.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("kept.txt")), kPoints);

    EXPECT_EQ(dir.sim("erase-points --yes").code, 0);
    // After an erase with --yes, reading finds nothing and exits 1.
    EXPECT_EQ(dir.sim("read-points gone.txt").code, 1);
}

TEST_F(CliTest, FirmwareLandsInPage0AndLeavesTheDeviceInUpgradeModeUntilReplugged) {
    const std::string hex = Fixture("firmware/data/version_german.hex");
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);

    // Declining still shows which firmware was loaded, its version and language.
    Result declined = dir.sim("firmware " + hex);
    EXPECT_EQ(declined.code, 1);
    EXPECT_TRUE(Has(declined.err, "Upgrade Software: Loaded Software - VER:3.1 GERMAN")) << declined.err;
    ASSERT_EQ(dir.sim("dump before.bin").code, 0);
    // Page 0 is still all 0xFF before the flash.
    EXPECT_EQ(Slice(dir.bytes("before.bin"), 0, kPage), Bytes(kPage, 0xFF));

    Result flashed = dir.sim("firmware " + hex + " --yes");
    ASSERT_EQ(flashed.code, 0) << flashed.err;
    EXPECT_TRUE(Has(flashed.err, "Finished !")) << flashed.err;
    EXPECT_TRUE(Has(flashed.err, "Upgrade Software: Unplug the VUZUZOD and plug it in again")) << flashed.err;
    // Without a terminal the progress comes as a line at each 10% step: 0, 10, ... 100.
    std::size_t progressLines = 0;
    // Each match is counted, and ++at moves the search past it so the same line is not found
    // again.
    for (std::size_t at = 0; (at = flashed.err.find("Downloading Software... ", at)) != std::string::npos; ++at)
        ++progressLines;
    // Eleven lines, one for each 10% step from 0 to 100.
    EXPECT_EQ(progressLines, 11u) << flashed.err;
    ASSERT_EQ(dir.run("check-firmware " + hex + " --image image.bin").code, 0);
    ASSERT_EQ(dir.sim("dump after.bin").code, 0);
    Bytes memory = dir.bytes("after.bin");
    // The dump covers eight pages and the user area: 270336 bytes.
    ASSERT_EQ(memory.size(), 8 * kPage + kUserArea);
    Bytes page0 = Slice(memory, 0, kPage);
    // Page 0 holds exactly the image that check-firmware builds from the same hex.
    EXPECT_EQ(page0, dir.bytes("image.bin"));
    Bytes expected(kPage, 0xFF);
    // The fixture sets only these four bytes; every other byte of the page stays 0xFF.
    expected[0] = 0x01, expected[1] = 0x02, expected[0x7FFE] = 0x02, expected[0x7FFF] = 0x31;
    EXPECT_EQ(page0, expected);

    // The device stays in upgrade mode after the flash until it is replugged.
    EXPECT_EQ(dir.sim("status").out, "KORVANTE is linked\nUPGRADE MODE\n");
    // In upgrade mode every point job is refused with the device's advice to replug.
    for (const char* job : {"read-points out.txt", "write-points in.txt", "erase-points --yes"}) {
        Result refused = dir.sim(job);
        EXPECT_EQ(refused.code, 1) << job;
        EXPECT_TRUE(Has(refused.err, "INFORMATION: For more stable communication linkage \n Please re-plugin usb connection"))
            << job << ": " << refused.err;
    }

    // replug brings back user data mode, and the points written before the flash are still there.
    EXPECT_EQ(dir.sim("replug").code, 0);
    EXPECT_EQ(dir.sim("status").out, "KORVANTE is linked\nUSER DATA MODE\n");
    ASSERT_EQ(dir.sim("read-points out.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("out.txt")), kPoints);
}

TEST_F(CliTest, DatabaseJobSendsWhatCheckDatabaseShows) {
    const std::string mdb = Fixture("database/data/worked.MDB");
    Result check = dir.run("check-database " + mdb + " --image sectors.bin");
    ASSERT_EQ(check.code, 0) << check.err;
    // check-database shows the database's stamp and the record count of each sector.
    EXPECT_TRUE(Has(check.out, "db_ver : 0x233F7EFB (31/12/2008 - 23:59:59)")) << check.out;
    EXPECT_TRUE(Has(check.out, "Sector 1/7 : 1 records\nSector 2/7 : 0 records")) << check.out;
    // Seven sectors of 32768 bytes each: 229376 bytes.
    ASSERT_EQ(dir.bytes("sectors.bin").size(), 7 * kPage);

    Result job = dir.sim("database " + mdb + " --yes");
    ASSERT_EQ(job.code, 0) << job.err;
    EXPECT_TRUE(Has(job.err, "SECTOR 7/7")) << job.err;
    EXPECT_TRUE(Has(job.err, "ALL DONE !!")) << job.err;
    // The remark says to wait for "Finished !": it comes once, after the
    // seventh sector's check and before "ALL DONE !!".
    EXPECT_EQ(Occurrences(job.err, "Finished !"), 1u) << job.err;
    // "Finished !" must come after the last sector, before "ALL DONE !!" and before the replug
    // advice.
    const std::size_t lastSector = job.err.find("Sector 7 of 7 sent");
    const std::size_t finished = job.err.find("Finished !");
    ASSERT_NE(lastSector, std::string::npos) << job.err;
    EXPECT_LT(lastSector, finished) << job.err;
    EXPECT_LT(finished, job.err.find("ALL DONE !!")) << job.err;
    const std::size_t replug = job.err.find("Upgrade System Data: Unplug the VUZUZOD and plug it in again");
    ASSERT_NE(replug, std::string::npos) << job.err;
    EXPECT_LT(finished, replug) << job.err;
    EXPECT_TRUE(Has(job.err, "Sector 1 of 7 sent\n")) << job.err;

    // Two blocks and a read-back: one "Finished !", the last progress word.
    dir.write("in.txt", PointFile(kPoints));
    // The database job ends asking for a replug, so the device is replugged before the points are
    // written.
    ASSERT_EQ(dir.sim("replug").code, 0);
    Result written = dir.sim("write-points in.txt");
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(Occurrences(written.err, "Finished !"), 1u) << written.err;
    EXPECT_TRUE(Has(written.err, "Finished ! Wrote ")) << written.err;
    // No progress line for the points follows the first "Finished", so that word is the last
    // progress line.
    EXPECT_EQ(written.err.find("Downloading User Data", written.err.find("Finished")), std::string::npos)
        << written.err;
    ASSERT_EQ(dir.sim("dump memory.bin").code, 0);
    // Writing points leaves pages 1 to 7 as the database job wrote them.
    EXPECT_EQ(Slice(dir.bytes("memory.bin"), kPage, 7 * kPage), dir.bytes("sectors.bin"));
}

TEST_F(CliTest, DatabaseJobWithAnUnreadableHeaderFailsAndSendsNothing) {
    dir.write("bad.MDB", "not a header\n");
    ASSERT_EQ(dir.sim("dump before.bin").code, 0);
    // A header that cannot be read fails the job before any sector is sent; the memory dump stays
    // byte for byte the same.
    Result job = dir.sim("database bad.MDB --yes");
    EXPECT_EQ(job.code, 1);
    EXPECT_TRUE(Has(job.err, "Nothing was sent.")) << job.err;
    ASSERT_EQ(dir.sim("dump after.bin").code, 0);
    EXPECT_EQ(dir.bytes("after.bin"), dir.bytes("before.bin"));
}

TEST_F(CliTest, ChecksRefuseWhatTheJobsRefuse) {
    // 820 records, one more than the 819 the device holds.
    std::vector<std::string> tooMany(820, "0102030405060708090A");
    dir.write("many.txt", PointFile(tooMany));
    // A database must end in .MDB, so this name is refused whatever it holds.
    dir.write("points.dat", "0011223308123123595\n");
    dir.write("bad.MDB", "not a header\n");
    // The third line of this file is not a record, and the refusal must name that line.
    dir.write("badrecord.txt", "00112233081231235959\n480409C048DF64660A3C\nnot a record\n");
    dir.write("junk.txt", "no point here\n");
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"check-firmware " + Fixture("firmware/data/no_end_record.hex"), "Error: Invalid syntax in hex file."},
        {"check-firmware missing.hex", "Error opening file.\nmissing.hex: "},
        {"check-firmware " + Fixture("firmware/data/one_record.hex"),
         "one_record.hex is not VUZUZOD firmware: it sets neither its version nor its language byte"},
        {"check-database points.dat", "Error: Unknown Database File format...\nA database file ends in .MDB"},
        {"check-database missing.MDB", "Error Opening Database File\nmissing.MDB: "},
        {"check-database bad.MDB", "bad.MDB is not a database file: its first line is not a database header."},
        {"check-database badrecord.txt", "Error: Line 3 of the database file is not a record"},
        {"check-points many.txt", "Error: Don't exceed the maximum number of User Points"},
        {"check-points missing.txt", "Error opening file.\nmissing.txt: "},
        {"check-points junk.txt", "holds no user points. Nothing was written."},
    };
    for (const Case& c : cases) {
        // --image out.bin is passed in each case, and no check that fails may leave the image
        // behind.
        Result r = dir.run(c.arguments + " --image out.bin");
        EXPECT_EQ(r.code, 1) << c.arguments;
        EXPECT_TRUE(Has(r.err, c.message)) << c.arguments << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.bin"))) << c.arguments;
    }
}

TEST_F(CliTest, WritePointsWithoutPointsFailsAndSendsNothing) {
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    ASSERT_EQ(dir.sim("dump before.bin").code, 0);
    // An empty file holds no points, so nothing is sent and no "Finished" is printed.
    dir.write("junk.txt", "");
    Result r = dir.sim("write-points junk.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "junk.txt holds no user points. Nothing was written.")) << r.err;
    EXPECT_FALSE(Has(r.out + r.err, "Finished")) << r.out << r.err;
    ASSERT_EQ(dir.sim("dump after.bin").code, 0);
    EXPECT_EQ(dir.bytes("after.bin"), dir.bytes("before.bin"));
}

// Too many points: refused with the numbers and a hint, even with --yes;
// --first N writes the file's first N points.
TEST_F(CliTest, WritePointsTooManyIsRefusedWithTheNumbersAndFirstWritesTheFirst) {
    std::vector<std::string> many;
    for (int i = 0; i < 820; ++i) {
        char line[21];
        // Record i is i as 8 hex digits followed by i * 7 as 12, so each record differs. For
        // example, i = 2 gives 00000002 then 00000000000E.
        std::snprintf(line, sizeof line, "%08X%012X", i, i * 7);
        many.push_back(line);
    }
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    dir.write("many.txt", PointFile(many));
    ASSERT_EQ(dir.sim("dump before.bin").code, 0);
    Result r = dir.sim("write-points many.txt --yes");
    EXPECT_EQ(r.code, 1);
    // Room is 819 − 3 stored = 816, while the file has 820; --yes does not override the limit.
    EXPECT_TRUE(Has(r.err, "Error: Don't exceed the maximum number of User Points\nThe file has 820 user points; the "
                           "VUZUZOD holds 3 of 819 and has room for 816 more.\nNothing was written."))
        << r.err;
    EXPECT_TRUE(Has(r.err, "(--first 816 writes the first 816 points of the file.)")) << r.err;
    ASSERT_EQ(dir.sim("dump after.bin").code, 0);
    EXPECT_EQ(dir.bytes("after.bin"), dir.bytes("before.bin"));

    // --first 816 fills the device exactly, after the three records already stored.
    Result first = dir.sim("write-points many.txt --first 816");
    EXPECT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(dir.sim("read-points all.txt").code, 0);
    std::vector<std::string> want = kPoints;
    want.insert(want.end(), many.begin(), many.begin() + 816);
    EXPECT_EQ(PointLines(dir.read("all.txt")), want);

    // --first of zero, of more than there is room for, or not a number is refused, as is --first
    // on read-points.
    for (const char* wrong : {"write-points many.txt --first 0", "write-points many.txt --first 820",
                              "write-points many.txt --first x", "read-points out.txt --first 3"}) {
        Result refused = dir.sim(wrong);
        EXPECT_NE(refused.code, 0) << wrong;
        EXPECT_TRUE(Has(refused.err, "--first")) << wrong << ": " << refused.err;
    }
}

// Attached but answering a mode we do not know: that is no missing device,
// and the code is said.
TEST_F(CliTest, DeviceInAnUnknownModeFailsWithItsCode) {
    // A model whose mode code is 13 is saved straight into dev.state, so the commands meet a mode
    // they do not know.
    sim::Vuzuzod odd;
    odd.setModeCode(13);
    std::string error;
    ASSERT_TRUE(sim::SaveVuzuzodState(odd, dir.path("dev.state").string(), &error)) << error;
    // Each command must report the unknown mode and its code rather than a missing device.
    for (const char* command : {"status", "read-points out.txt", "firmware x.hex --yes"}) {
        SCOPED_TRACE(command);
        Result r = dir.sim(command);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Has(r.err, "a VUZUZOD is attached but answers an unknown mode (code 13)")) << r.err;
        EXPECT_FALSE(Has(r.err, "No VUZUZOD found")) << r.err;
    }
    // status also shows the code in its mode line on stdout.
    EXPECT_TRUE(Has(dir.sim("status").out, "UNKNOWN MODE (code 13)"));
}

TEST_F(CliTest, CheckPointsImageIsTheCountAndTheRecords) {
    dir.write("in.txt", PointFile(kPoints));
    Result r = dir.run("check-points in.txt --image area.bin");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "User points : 3\n");
    Bytes image = dir.bytes("area.bin");
    // A two-byte count followed by 10 bytes per record: 2 + 30 = 32 bytes.
    ASSERT_EQ(image.size(), 2u + 10u * 3u);
    // 00 03 is the count of 3, high byte first, followed by the first record's 01 02.
    EXPECT_EQ(Slice(image, 0, 4), (Bytes{0x00, 0x03, 0x01, 0x02}));
    // Offset 22 = 2 + 2 * 10, which is where the third record starts.
    EXPECT_EQ(Slice(image, 22, 10), (Bytes{0x48, 0x04, 0x09, 0xC0, 0x48, 0xDF, 0x64, 0x66, 0x0A, 0x3C}));

    // The written area holds the same bytes.
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    ASSERT_EQ(dir.sim("dump memory.bin").code, 0);
    // The user area starts at 8 * kPage = 262144, and the bytes there equal the check image.
    EXPECT_EQ(Slice(dir.bytes("memory.bin"), 8 * kPage, image.size()), image);

    // An image is never written over a file.
    EXPECT_EQ(dir.run("check-points in.txt --image area.bin").code, 1);
}

// Runs vuzuzod-cli with the arguments in the folder, its output to logs of its own.
int RunQuietly(const Folder& dir, const std::string& arguments, const std::string& log) {
    // Changes to the folder and runs the binary with stdout and stderr sent to log.out and
    // log.err, and stdin from /dev/null. Each caller passes its own log name, so parallel runs do
    // not share an output file.
    const std::string command = "cd '" + dir.path("").string() + "' && '" VZ_CLI_PATH "' " + arguments + " >" + log +
                                ".out 2>" + log + ".err </dev/null";
    const int status = std::system(command.c_str());
    // The exit code, or −1 when the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The state file is written through a temporary file of its own: a link or a
// file named as the old fixed temporary is left alone.
TEST_F(CliTest, StateIsSavedWithoutTouchingAnyOtherFile) {
    dir.write("precious.txt", "keep me\n");
    // A link named dev.state.tmp points at precious.txt, so a write that went through that name
    // would change it.
    std::filesystem::create_symlink(dir.path("precious.txt"), dir.path("dev.state.tmp"));
    dir.write("in.txt", PointFile(kPoints));
    ASSERT_EQ(dir.sim("write-points in.txt").code, 0);
    EXPECT_EQ(dir.read("precious.txt"), "keep me\n");
    // The link is still a link, and its target keeps its text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("dev.state.tmp")));

    // A run that changes nothing leaves the state file alone.
    const auto written = std::filesystem::last_write_time(dir.path("dev.state"));
    // The modification time is set an hour back, so a rewrite in the same clock tick would still
    // show as a change.
    std::filesystem::last_write_time(dir.path("dev.state"), written - std::chrono::hours(1));
    // The time is read back after setting it, because the filesystem may store it rounded.
    const auto before = std::filesystem::last_write_time(dir.path("dev.state"));
    ASSERT_EQ(dir.sim("status").code, 0);
    ASSERT_EQ(dir.sim("read-points out.txt").code, 0);
    EXPECT_EQ(std::filesystem::last_write_time(dir.path("dev.state")), before);
    // No leftover temporary file with .tmp- in its name remains in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Runs on one state file at once take turns: none is lost, none deletes it.
TEST_F(CliTest, ParallelRunsOnOneStateTakeTurns) {
    dir.write("in.txt", PointFile(kPoints));
    constexpr int kRuns = 4;
    std::vector<std::thread> runs;
    // Each thread writes only its own slot, by index.
    std::array<int, kRuns> codes{};
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] {
            // i is captured by value, so each thread keeps its own number for its slot and its log
            // names.
            codes[i] = RunQuietly(dir, "--simulate dev.state write-points in.txt", "w" + std::to_string(i));
        });
    for (auto& run : runs) run.join();
    for (int code : codes) EXPECT_EQ(code, 0);
    ASSERT_TRUE(std::filesystem::exists(dir.path("dev.state")));
    ASSERT_EQ(dir.sim("read-points all.txt").code, 0);
    // Four runs of three records each: 12. A count below 12 would mean a run's write was lost.
    EXPECT_EQ(PointLines(dir.read("all.txt")).size(), kRuns * kPoints.size());

    runs.clear();
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] { codes[i] = RunQuietly(dir, "--simulate dev.state status", "s" + std::to_string(i)); });
    for (auto& run : runs) run.join();
    for (int code : codes) EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path("dev.state")));
}

TEST_F(CliTest, ADamagedStateFileIsRefusedAndKept) {
    // A state file that cannot be read is refused and left exactly as it was.
    dir.write("dev.state", "garbage");
    Result r = dir.sim("status");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "damaged")) << r.err;
    EXPECT_EQ(dir.read("dev.state"), "garbage");
}

// Something planted where the state's lock file goes (a link, a folder)
// refuses the run, names the file and leaves the state and the link's
// target as they were; it never lets the run go on without the lock.
TEST_F(CliTest, APlantedStateLockFileRefusesTheRunAndIsNamed) {
    ASSERT_EQ(dir.sim("status").code, 0);
    const std::string state = dir.read("dev.state");
    const std::string lockFile = dir.path("dev.state.lock").string();
    const struct {
        const char* what;
        // A plain function pointer: each lambda below captures nothing, so it converts to one.
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& target);
        const char* reason;
    } cases[] = {
        {"a link", [](const auto& at, const auto& target) { std::filesystem::create_symlink(target, at); },
         "Too many levels of symbolic links"},
        {"a folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); }, "Is a directory"},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.what);
        // The previous case's link or folder is removed before the next is planted.
        std::filesystem::remove_all(lockFile);
        // The link's target is written fresh, so any change to it can be seen.
        dir.write("target", "keep me");
        planted.plant(lockFile, dir.path("target"));
        // erase-points --yes would change the state if it ran, so an unchanged state shows the run
        // stopped at the lock.
        Result r = dir.sim("erase-points --yes");
        EXPECT_EQ(r.code, 1);
        // The refusal names the lock file and gives the system's reason for that kind of planted
        // file.
        EXPECT_TRUE(Has(r.err, std::string("Lock file: dev.state.lock cannot be opened (") + planted.reason + ").")) << r.err;
        EXPECT_EQ(dir.read("dev.state"), state);
        EXPECT_EQ(dir.read("target"), "keep me");
    }
}

}  // namespace
