// Files saved by the user: each way of putting a finished file in place
// gives the same result (the whole file under its name, or nothing; never
// over another file; no temporary file left), on the machine's own file
// system with the earlier ways refused, and on real FAT and exFAT mounts
// that refuse them themselves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/posix/new_file_hook.h"
#include "tests/support/mounted_image.h"

namespace {

namespace fs = std::filesystem;
using plat::Placing;

unsigned Mask(std::initializer_list<Placing> ways) {
    unsigned mask = 0;
    for (Placing way : ways) mask |= 1u << static_cast<unsigned>(way);
    return mask;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A text of many blocks, so that a half-written file would show.
std::string Contents() {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Saves text as the system does; false with LastError() as the system sees it.
bool Save(const fs::path& path, const std::string& text) {
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
    if (!file) return false;
    plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
    return plat::CloseNewFile(file);
}

class NewFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vz-newfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        plat::SetRefusedPlacings(0);
        plat::SetReservedHook(nullptr);
        fs::remove_all(folder);
    }
    fs::path folder;
};

struct PlacingCase {
    const char* label;
    Placing expected;
    unsigned refused;
};

const PlacingCase kPlacings[] = {
    {"Link", Placing::Link, 0},
    {"RenameNoReplace", Placing::RenameNoReplace, Mask({Placing::Link})},
    {"ReserveAndRename", Placing::ReserveAndRename, Mask({Placing::Link, Placing::RenameNoReplace})},
};

class PlacingTest : public NewFileTest, public ::testing::WithParamInterface<PlacingCase> {
protected:
    void SetUp() override {
        NewFileTest::SetUp();
        plat::SetRefusedPlacings(GetParam().refused);
    }
};

TEST_P(PlacingTest, WholeFileUnderItsNameAndNothingElse) {
    const std::string text = Contents();
    // As long a name as ext4 takes: the temporary name does not grow with it.
    const fs::path path = folder / (std::string(250, 'n') + ".txt");
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
    ASSERT_NE(file, nullptr) << plat::LastError();
    ASSERT_TRUE(plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size())));
    // Until it is closed the name stays free; the temporary name is short.
    EXPECT_FALSE(fs::exists(path));
    const std::vector<std::string> writing = Names(folder);
    ASSERT_EQ(writing.size(), 1u);
    EXPECT_LE(writing[0].size(), 20u);

    ASSERT_TRUE(plat::CloseNewFile(file)) << plat::LastError();
    EXPECT_EQ(plat::LastPlacing(), GetParam().expected);
    EXPECT_EQ(Read(path), text);
    EXPECT_EQ(Names(folder), std::vector<std::string>{path.filename().string()});
}

// Another program's file that appears under the name while ours is written
// is kept as it is, and ours is dropped whole.
TEST_P(PlacingTest, FileThatAppearedMeanwhileIsLeftAlone) {
    const fs::path path = folder / "points.txt";
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
    ASSERT_NE(file, nullptr);
    Write(path, "the user's own notes\n");
    const std::string text = Contents();
    plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
    EXPECT_FALSE(plat::CloseNewFile(file));
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
    EXPECT_EQ(Read(path), "the user's own notes\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"points.txt"});
}

INSTANTIATE_TEST_SUITE_P(Ways, PlacingTest, ::testing::ValuesIn(kPlacings),
                         [](const ::testing::TestParamInfo<PlacingCase>& param) { return param.param.label; });

TEST_F(NewFileTest, NoWayLeftKeepsNothingAndSaysWhy) {
    plat::SetRefusedPlacings(Mask({Placing::Link, Placing::RenameNoReplace, Placing::ReserveAndRename}));
    EXPECT_FALSE(Save(folder / "points.txt", Contents()));
    EXPECT_NE(plat::LastError(), 0u);
    EXPECT_NE(plat::LastError(), plat::kErrorFileExists);
    EXPECT_TRUE(Names(folder).empty());
}

// The name reserved, then removed and taken by someone else before the
// rename: their file is not renamed over.
TEST_F(NewFileTest, ReservationTakenOverIsNotRenamedOver) {
    plat::SetRefusedPlacings(Mask({Placing::Link, Placing::RenameNoReplace}));
    plat::SetReservedHook([](const char* path) {
        ::unlink(path);
        Write(path, "someone else's\n");
    });
    const fs::path path = folder / "points.txt";
    EXPECT_FALSE(Save(path, Contents()));
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
    EXPECT_EQ(Read(path), "someone else's\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"points.txt"});
}

TEST_F(NewFileTest, RefusedAtOnceWhenTheNameIsTakenOrCannotBe) {
    Write(folder / "there.txt", "kept\n");
    fs::create_symlink("nowhere", folder / "link.txt");
    struct Case {
        std::string name;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"there.txt", plat::kErrorFileExists},
        {"link.txt", plat::kErrorFileExists},  // a dangling link is a name taken too
        {std::string(256, 'n'), ENAMETOOLONG},
        {"missing/points.txt", ENOENT},
        {"there.txt/points.txt", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        EXPECT_EQ(plat::CreateNewFile((folder / c.name).c_str()), nullptr);
        EXPECT_EQ(plat::LastError(), c.error);
    }
    EXPECT_EQ(Read(folder / "there.txt"), "kept\n");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"link.txt", "there.txt"}));
}

// The file gets what open() gives a new file: 0666 less the umask.
TEST_F(NewFileTest, RightsComeFromTheUmask) {
    struct Case {
        mode_t umask, mode;
    };
    for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}, Case{027, 0640}}) {
        for (const PlacingCase& way : kPlacings) {
            SCOPED_TRACE(std::string(way.label) + " umask " + std::to_string(c.umask));
            plat::SetRefusedPlacings(way.refused);
            const fs::path path = folder / ("points-" + std::to_string(c.umask) + way.label);
            const mode_t before = ::umask(c.umask);
            const bool saved = Save(path, "x\n");
            ::umask(before);
            ASSERT_TRUE(saved);
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
        }
    }
}

// Real removable-disk file systems: no links, no rename flags; the last way
// is the one that works, with the same promises.
class MountedNewFileTest : public ::testing::TestWithParam<vztest::ImageKind> {};

TEST_P(MountedNewFileTest, SavedWholeAndNeverOverAnother) {
    vztest::MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const fs::path path = stick.folder() / (std::string(240, 'p') + ".txt");
    const std::string text = Contents();
    ASSERT_TRUE(Save(path, text)) << plat::LastError();
    EXPECT_EQ(plat::LastPlacing(), Placing::ReserveAndRename);
    EXPECT_EQ(Read(path), text);

    // Taken already, in either case of the letters (the file system folds them).
    Write(stick.folder() / "notes.txt", "the user's own notes\n");
    for (const char* name : {"notes.txt", "NOTES.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Save(stick.folder() / name, text));
        EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
    }
    // Taken while ours was written.
    plat::NewFileHandle file = plat::CreateNewFile((stick.folder() / "late.txt").c_str());
    ASSERT_NE(file, nullptr);
    Write(stick.folder() / "late.txt", "came first\n");
    plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
    EXPECT_FALSE(plat::CloseNewFile(file));
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);

    EXPECT_EQ(Read(stick.folder() / "notes.txt"), "the user's own notes\n");
    EXPECT_EQ(Read(stick.folder() / "late.txt"), "came first\n");
    EXPECT_EQ(stick.names(), (std::vector<std::string>{"late.txt", "notes.txt", path.filename().string()}));
}

TEST_P(MountedNewFileTest, FullOrReadOnlyKeepsNothing) {
    {
        vztest::MountedImage stick(GetParam());
        if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
        stick.fill("filler");
        EXPECT_FALSE(Save(stick.folder() / "points.txt", Contents()));
        EXPECT_NE(plat::LastError(), plat::kErrorFileExists);
        EXPECT_EQ(stick.names(), std::vector<std::string>{"filler"});
    }
    vztest::MountedImage readOnly(GetParam(), true);
    if (!readOnly.whyNot().empty()) GTEST_SKIP() << readOnly.whyNot();
    EXPECT_EQ(plat::CreateNewFile((readOnly.folder() / "points.txt").c_str()), nullptr);
    EXPECT_EQ(plat::LastError(), static_cast<std::uint32_t>(EROFS));
    EXPECT_TRUE(readOnly.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Sticks, MountedNewFileTest,
                         ::testing::Values(vztest::ImageKind::Fat, vztest::ImageKind::Exfat),
                         [](const ::testing::TestParamInfo<vztest::ImageKind>& param) {
                             return std::string(vztest::ImageKindName(param.param));
                         });

}  // namespace
