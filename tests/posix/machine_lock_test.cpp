// Machine-wide locks on Linux: lock files in a shared folder, held by the
// open file, so by the process, whoever else opens the same file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/posix/machine_lock.h"

namespace {

namespace fs = std::filesystem;

class MachineLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vz-locks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        plat::SetMachineLockFolder(folder.string());
    }
    void TearDown() override {
        plat::SetMachineLockFolder("");
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(MachineLockTest, OneHolderAtATimePerName) {
    plat::MachineLockHandle first = nullptr, second = nullptr, other = nullptr;
    ASSERT_EQ(plat::TakeMachineLock("device /dev/hidraw3", &first), plat::MachineLockResult::Taken);
    EXPECT_EQ(plat::TakeMachineLock("device /dev/hidraw3", &second), plat::MachineLockResult::Busy);
    EXPECT_EQ(second, nullptr);
    // Names that read alike stay apart: the file name keeps a hash of the whole.
    EXPECT_EQ(plat::TakeMachineLock("device /dev/hidraw_3", &other), plat::MachineLockResult::Taken);
    plat::ReleaseMachineLock(first);
    EXPECT_EQ(plat::TakeMachineLock("device /dev/hidraw3", &second), plat::MachineLockResult::Taken);
    plat::ReleaseMachineLock(second);
    plat::ReleaseMachineLock(other);
    plat::ReleaseMachineLock(nullptr);
}

// Another program's job, and its end however it ends: the lock goes with
// its process, and the file stays for the next holder.
TEST_F(MachineLockTest, AnotherProcessHoldsItUntilItEnds) {
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::MachineLockHandle held = nullptr;
        char result = plat::TakeMachineLock("device shared", &held) == plat::MachineLockResult::Taken ? 'T' : 'F';
        (void)!::write(ready[1], &result, 1);
        char go;
        (void)!::read(finish[0], &go, 1);
        ::_exit(0);  // ends without releasing
    }
    char result = 0;
    ASSERT_EQ(::read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'T');
    plat::MachineLockHandle mine = nullptr;
    EXPECT_EQ(plat::TakeMachineLock("device shared", &mine), plat::MachineLockResult::Busy);

    (void)!::write(finish[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(plat::TakeMachineLock("device shared", &mine), plat::MachineLockResult::Taken);
    EXPECT_TRUE(fs::exists(plat::MachineLockFile("device shared")));
    plat::ReleaseMachineLock(mine);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

// Every user's programs reach the same file, and a link planted in the
// shared folder is never followed to another file.
TEST_F(MachineLockTest, TheLockFileIsSharedAndNeverALink) {
    plat::MachineLockHandle lock = nullptr;
    ASSERT_EQ(plat::TakeMachineLock("device open to all", &lock), plat::MachineLockResult::Taken);
    struct stat info {};
    ASSERT_EQ(::stat(plat::MachineLockFile("device open to all").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    plat::ReleaseMachineLock(lock);

    fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, plat::MachineLockFile("device planted"));
    EXPECT_EQ(plat::TakeMachineLock("device planted", &lock), plat::MachineLockResult::Refused);
    EXPECT_EQ(lock, nullptr);
    EXPECT_NE(plat::LastError(), 0u);
    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::others_write, fs::perms::none);
}

// Whatever is planted under a lock's name counts as a lock that may be
// held, never as "no lock here", and the refusal names it; only a folder
// that is not there at all leaves no lock to take.
TEST_F(MachineLockTest, WhatIsPlantedUnderItsNameIsRefusedAndNamed) {
    const struct {
        const char* what;
        void (*plant)(const fs::path& at);
    } cases[] = {
        {"a link to nowhere", [](const fs::path& at) { fs::create_symlink("/nonexistent/vz-lock", at); }},
        {"a link to a lock file", [](const fs::path& at) { fs::create_symlink(at.string() + ".real", at); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.what);
        const std::string name = std::string("device with ") + planted.what;
        const std::string file = plat::MachineLockFile(name.c_str());
        planted.plant(file);
        plat::MachineLockHandle lock = nullptr;
        char refusal[512] = "x";
        EXPECT_EQ(plat::TakeMachineLock(name.c_str(), &lock, refusal, sizeof refusal), plat::MachineLockResult::Refused);
        EXPECT_EQ(lock, nullptr);
        EXPECT_EQ(std::string(refusal).rfind(file + " ", 0), 0u) << refusal;
    }

    plat::SetMachineLockFolder((folder / "not there").string());
    plat::MachineLockHandle lock = nullptr;
    char refusal[64] = "x";
    EXPECT_EQ(plat::TakeMachineLock("device anywhere", &lock, refusal, sizeof refusal),
              plat::MachineLockResult::Unavailable);
    EXPECT_STREQ(refusal, "");
}

}  // namespace
