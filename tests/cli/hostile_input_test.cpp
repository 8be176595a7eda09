// vuzuzod-cli given what no real file is: stdin beyond any file the jobs
// read, a GeoJSON nested 50,000 deep, memory that runs out while reading.
// Each run ends with a message and exit 1, and leaves no temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using clitest::Folder;
using clitest::Result;

constexpr std::size_t kMaxFileBytes = 32u * 1024 * 1024;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

[[maybe_unused]] std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The runs' temporary files go to a folder of the test's own, so that what
// they leave behind is seen.
class HostileInputTest : public ::testing::Test {
protected:
    Folder dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::optional<std::string> savedTmpdir;

    void SetUp() override {
        if (const char* before = std::getenv("TMPDIR")) savedTmpdir = before;
        fs::create_directories(dir.path("tmp"));
        ::setenv("TMPDIR", dir.path("tmp").c_str(), 1);
    }
    void TearDown() override {
        if (savedTmpdir) ::setenv("TMPDIR", savedTmpdir->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    void ExpectNothingLeft() const {
        EXPECT_TRUE(fs::is_empty(dir.path("tmp"))) << "a temporary file or folder was left behind";
    }
};

TEST_F(HostileInputTest, StdinBeyondTheLimitIsRefused) {
    // Sparse: a byte beyond the limit, on disk in no time.
    dir.write("big.txt", "0102030405060708090A\n");
    fs::resize_file(dir.path("big.txt"), kMaxFileBytes + 1);
    Result r = dir.run("check-points -", "big.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "Error: stdin holds more than the 33554432 bytes that a file given on it may have."))
        << r.err;
    ExpectNothingLeft();

    // Up to the limit it is taken as a file would be.
    fs::resize_file(dir.path("big.txt"), kMaxFileBytes);
    r = dir.run("check-points -", "big.txt");
    EXPECT_FALSE(Has(r.err, "stdin holds more")) << r.err;
    ExpectNothingLeft();
}

TEST_F(HostileInputTest, DeepGeoJsonIsRefusedWithThePlace) {
    const std::string deep = R"({"type": "Feature", "geometry": {"type": "MultiPoint", "coordinates": )" +
                             std::string(50000, '[') + std::string(50000, ']') + "}}";
    dir.write("deep.geojson", deep);
    const std::string says = "at /geometry/coordinates/0/0/0/";
    Result r = dir.run("convert deep.geojson out.gpx");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, says) && Has(r.err, "nests arrays and objects deeper than 128 levels.")) << r.err;
    EXPECT_LT(r.err.size(), 600u);
    EXPECT_FALSE(fs::exists(dir.path("out.gpx")));

    r = dir.run("check-points -", "deep.geojson");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, says)) << r.err;
    ExpectNothingLeft();
}

// Under a memory limit of 48 MB: stdin beyond the byte limit is refused
// before it can fill memory, and memory that runs out while a file is read
// (stdin kept in a temporary folder meanwhile) ends with a message. Exit 1
// each time, and the folder is gone.
TEST_F(HostileInputTest, LittleMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit this test sets";
#else
    dir.write("big.txt", "0102030405060708090A\n");
    fs::resize_file(dir.path("big.txt"), 2 * kMaxFileBytes);
    // Four million values: some 64 MB of nodes.
    dir.write("many.geojson", R"({"type": "FeatureCollection", "features": [], "x": [)" +
                                  Repeat("0,", 4000000) + "0]}");
    const struct {
        const char* stdinFile;
        const char* says;
    } cases[] = {
        {"big.txt", "Error: stdin holds more than the 33554432 bytes that a file given on it may have."},
        {"many.geojson", "There is not enough memory for so many points."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stdinFile);
        const std::string command = "cd '" + dir.path("").string() + "' && ulimit -v 49152 && '" VZ_CLI_PATH
                                    "' check-points - <" + c.stdinFile + " >out.log 2>err.log";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(Has(dir.read("err.log"), c.says)) << dir.read("err.log");
        ExpectNothingLeft();
    }
#endif
}

}  // namespace
