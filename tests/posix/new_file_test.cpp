// Files saved by the user: each way of putting a finished file in place
// gives the same result (the whole file under its name, or nothing; never
// over another file; no temporary file left), on the machine's own file
// system with the earlier ways refused, and on real FAT and exFAT mounts
// that refuse them themselves.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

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
bool Save(const fs::path& path, const std::string& text,
          plat::NewFileMode mode = plat::NewFileMode::NeverReplace) {
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str(), mode);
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

// A file the user confirmed replacing: the new one takes the name whole,
// with the old one's rights, and nothing else is left in the folder.
TEST_F(NewFileTest, ConfirmedReplaceTakesTheNameWithTheOldRights) {
    const fs::path path = folder / "points.txt";
    Write(path, "the old points\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string text = Contents();
    ASSERT_TRUE(Save(path, text, plat::NewFileMode::Replace)) << plat::LastError();
    EXPECT_EQ(Read(path), text);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A name that is free is simply taken.
    ASSERT_TRUE(Save(folder / "new.txt", "x\n", plat::NewFileMode::Replace));
    EXPECT_EQ(Read(folder / "new.txt"), "x\n");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"new.txt", "points.txt"}));
}

// Until the new file is whole the old one is there as it was: while it is
// written, when the write fails, when it is given up.
TEST_F(NewFileTest, ReplacedFileStaysWholeUntilTheNewOneIs) {
    const fs::path path = folder / "points.txt";
    Write(path, "the old points\n");
    const std::string text = Contents();

    plat::NewFileHandle file = plat::CreateNewFile(path.c_str(), plat::NewFileMode::Replace);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size())));
    EXPECT_EQ(Read(path), "the old points\n");
    plat::DiscardNewFile(file);
    EXPECT_EQ(Read(path), "the old points\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"points.txt"});

    // A write the system refuses (the file size limit, as a full disk would).
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = Save(path, text, plat::NewFileMode::Replace);
    const std::uint32_t error = plat::LastError();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, static_cast<std::uint32_t>(EFBIG));
    EXPECT_EQ(Read(path), "the old points\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"points.txt"});
}

TEST_F(NewFileTest, ReplaceNeverTakesAFolderOrAMissingFolder) {
    fs::create_directory(folder / "saved.txt");
    struct Case {
        std::string name;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"saved.txt", EISDIR},
        {"missing/points.txt", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::CreateNewFile((folder / c.name).c_str(), plat::NewFileMode::Replace), nullptr);
        EXPECT_EQ(plat::LastError(), c.error);
        EXPECT_FALSE(plat::CanCreateNewFile((folder / c.name).c_str(), plat::NewFileMode::Replace));
    }
    EXPECT_TRUE(fs::is_directory(folder / "saved.txt"));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"saved.txt"});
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

TEST_P(MountedNewFileTest, ConfirmedReplaceOnAStickAndTheOldFileWholeWhenItIsFull) {
    vztest::MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const fs::path path = stick.folder() / "points.txt";
    Write(path, "the old points\n");
    ASSERT_TRUE(Save(path, "the new points\n", plat::NewFileMode::Replace)) << plat::LastError();
    EXPECT_EQ(Read(path), "the new points\n");

    stick.fill("filler");
    EXPECT_FALSE(Save(path, Contents(), plat::NewFileMode::Replace));
    EXPECT_NE(plat::LastError(), 0u);
    EXPECT_EQ(Read(path), "the new points\n");
    EXPECT_EQ(stick.names(), (std::vector<std::string>{"filler", "points.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Sticks, MountedNewFileTest,
                         ::testing::Values(vztest::ImageKind::Fat, vztest::ImageKind::Exfat),
                         [](const ::testing::TestParamInfo<vztest::ImageKind>& param) {
                             return std::string(vztest::ImageKindName(param.param));
                         });

}  // namespace
