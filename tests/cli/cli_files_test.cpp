// Files that vuzuzod-cli saves, where owners keep them: on FAT and exFAT
// sticks (mounted through FUSE by the test), full or read-only, and with
// the rights the user's umask asks for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/mounted_image.h"

namespace {

namespace fs = std::filesystem;
using clitest::Folder;
using clitest::PointLines;
using clitest::Result;
using vztest::ImageKind;
using vztest::MountedImage;

const std::vector<std::string> kPoints = {"0102030405060708090A", "0A0B0C0D0E0F10111213", "480409C048DF64660A3C"};

std::string PointFile() {
    std::string text = ";========================\n; a header line\n";
    for (const std::string& p : kPoints) text += p + "\n";
    return text;
}

constexpr const char* kUseForce = " Use --force to replace it.";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// A simulated device holding kPoints, and in.txt holding them too.
class CliFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("in.txt", PointFile());
        Result written = dir.sim("write-points in.txt");
        ASSERT_EQ(written.code, 0) << written.err;
    }
    Folder dir{TestName()};
};

class CliStickTest : public CliFilesTest, public ::testing::WithParamInterface<ImageKind> {};

TEST_P(CliStickTest, ReadPointsAndConvertSaveWholeFilesThere) {
    MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const std::string s = stick.folder().string() + "/";

    Result read = dir.sim("read-points " + s + "points.txt");
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(PointLines(Read(s + "points.txt")), kPoints);
    Result map = dir.sim("read-points " + s + "points.gpx");
    ASSERT_EQ(map.code, 0) << map.err;

    // A name as long as the file system allows, made by convert.
    const std::string longName = std::string(240, 'c') + ".kml";
    Result converted = dir.run("convert " + s + "points.gpx " + s + longName);
    ASSERT_EQ(converted.code, 0) << converted.err;
    ASSERT_EQ(dir.run("convert " + s + longName + " back.txt").code, 0);
    EXPECT_EQ(PointLines(dir.read("back.txt")), kPoints);

    EXPECT_EQ(stick.names(), (std::vector<std::string>{longName, "points.gpx", "points.txt"}));
}

TEST_P(CliStickTest, ANameTakenIsRefusedAndLeftAsItWas) {
    MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const std::string s = stick.folder().string() + "/";
    std::ofstream(s + "taken.txt") << "mine\n";

    struct Case {
        bool simulated;
        std::string arguments, message;
    };
    const Case cases[] = {
        {true, "read-points " + s + "taken.txt", s + "taken.txt exists already. Nothing was read." + kUseForce},
        // The file system folds the letters' case: the same name.
        {true, "read-points " + s + "TAKEN.TXT", s + "TAKEN.TXT exists already. Nothing was read." + kUseForce},
        {false, "convert in.txt " + s + "taken.txt",
         "Error: " + s + "taken.txt exists already. Nothing was written." + kUseForce},
    };
    for (const Case& c : cases) {
        Result r = c.simulated ? dir.sim(c.arguments) : dir.run(c.arguments);
        EXPECT_EQ(r.code, 1) << c.arguments;
        EXPECT_TRUE(Has(r.err, c.message)) << c.arguments << ": " << r.err;
    }
    EXPECT_EQ(Read(s + "taken.txt"), "mine\n");
    EXPECT_EQ(stick.names(), std::vector<std::string>{"taken.txt"});
}

// No room: the job says so, and neither the file nor a piece of it is left.
TEST_P(CliStickTest, AFullStickKeepsNothing) {
    MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const std::string s = stick.folder().string() + "/";
    stick.fill("filler");

    Result read = dir.sim("read-points " + s + "points.txt");
    EXPECT_EQ(read.code, 1);
    EXPECT_TRUE(Has(read.err, "Error writing file.")) << read.err;
    Result converted = dir.run("convert in.txt " + s + "points.gpx");
    EXPECT_EQ(converted.code, 1);
    EXPECT_TRUE(Has(converted.err, "Error: cannot write " + s + "points.gpx: ")) << converted.err;
    EXPECT_TRUE(Has(converted.err, "Nothing was written.")) << converted.err;
    EXPECT_EQ(stick.names(), std::vector<std::string>{"filler"});
}

TEST_P(CliStickTest, AReadOnlyStickIsNamedWithTheSystemsReason) {
    MountedImage stick(GetParam(), true);
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const std::string s = stick.folder().string() + "/";

    // Found before the device is read.
    Result read = dir.sim("read-points " + s + "points.txt");
    EXPECT_EQ(read.code, 1);
    EXPECT_TRUE(Has(read.err, "Error: cannot create " + s + "points.txt: Read-only file system. Nothing was read."))
        << read.err;
    EXPECT_FALSE(Has(read.err, "Reading User Data")) << read.err;
    Result converted = dir.run("convert in.txt " + s + "points.gpx");
    EXPECT_EQ(converted.code, 1);
    EXPECT_TRUE(Has(converted.err, "Error: cannot create " + s + "points.gpx: Read-only file system."))
        << converted.err;
    EXPECT_TRUE(stick.names().empty());
}

// --force: the new file takes the old one's place whole; on a stick too
// full for the new one, the old one stays as it was.
TEST_P(CliStickTest, ForceReplacesWholeOrLeavesTheOldFile) {
    MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const std::string s = stick.folder().string() + "/";
    std::ofstream(s + "points.txt") << "mine\n";
    Result read = dir.sim("read-points " + s + "points.txt --force");
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(PointLines(Read(s + "points.txt")), kPoints);

    const std::string saved = Read(s + "points.txt");
    stick.fill("filler");
    Result full = dir.run("convert in.txt " + s + "points.txt --force");
    EXPECT_EQ(full.code, 1);
    EXPECT_TRUE(Has(full.err, "Error: cannot write " + s + "points.txt: ")) << full.err;
    EXPECT_EQ(Read(s + "points.txt"), saved);
    EXPECT_EQ(stick.names(), (std::vector<std::string>{"filler", "points.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Sticks, CliStickTest, ::testing::Values(ImageKind::Fat, ImageKind::Exfat),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                             return std::string(vztest::ImageKindName(param.param));
                         });

// Every file the program makes for the user gets 0666 less the umask, as
// open() gives it: the saved points, a converted map, a memory dump, the
// trace and the simulated device's state.
TEST_F(CliFilesTest, FilesGetTheRightsTheUmaskLeaves) {
    struct Case {
        mode_t umask, mode;
    };
    for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}}) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        const std::string n = std::to_string(c.umask);
        const mode_t before = ::umask(c.umask);
        const Result traced = dir.run("--simulate dev-" + n + ".state --trace trace-" + n + ".txt status");
        const Result read = dir.sim("read-points out-" + n + ".txt");
        const Result converted = dir.run("convert in.txt out-" + n + ".gpx");
        const Result dumped = dir.sim("dump memory-" + n + ".bin");
        ::umask(before);
        for (const Result& r : {traced, read, converted, dumped}) EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& name : {"out-" + n + ".txt", "out-" + n + ".gpx", "memory-" + n + ".bin",
                                        "trace-" + n + ".txt", "dev-" + n + ".state"}) {
            struct stat info {};
            ASSERT_EQ(::stat(dir.path(name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 07777, c.mode) << name;
        }
    }
}

// Points piped in wait in a temporary folder while the job runs: one that
// only the user can look into, though the umask lets others read the file.
TEST_F(CliFilesTest, PipedPointsWaitInAFolderOfTheUsersOwn) {
    const fs::path temporary = dir.path("tmp");
    fs::create_directory(temporary);
    ASSERT_EQ(::mkfifo(dir.path("in.fifo").c_str(), 0600), 0);
    const mode_t before = ::umask(022);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    Result checked;
    std::thread run([&] { checked = dir.run("check-points -", "in.fifo"); });
    // Opened once the program's shell opens it; the program then waits for the points.
    const int pipe = ::open(dir.path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    // The folder's rights as soon as they are the user's alone (it is made first, then closed to others).
    std::vector<fs::path> made;
    mode_t rights = 0;
    for (int i = 0; i < 500 && rights != 0700; ++i) {
        made.clear();
        for (const auto& entry : fs::directory_iterator(temporary)) made.push_back(entry.path());
        struct stat info {};
        if (made.size() == 1 && ::stat(made[0].c_str(), &info) == 0) rights = info.st_mode & 07777;
        if (rights != 0700) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string text = PointFile();
    // A program that ended early shows as a failed write, not as this test's end.
    const auto pipeAction = std::signal(SIGPIPE, SIG_IGN);
    const bool sent = pipe >= 0 && ::write(pipe, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (pipe >= 0) ::close(pipe);
    std::signal(SIGPIPE, pipeAction);
    run.join();
    ::unsetenv("TMPDIR");
    ::umask(before);

    ASSERT_TRUE(sent);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(rights, 0700u);
    EXPECT_EQ(checked.code, 0) << checked.err;
    EXPECT_TRUE(Has(checked.err, "Checked -: 3 user points")) << checked.err;
    EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
