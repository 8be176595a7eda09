// Locks against another local user: two real users, made for the test and
// removed after it, run their parts in processes of their own. The owner may
// use the device; the other user may not, and tries to hold the owner's lock
// or to spoil it with what it can plant.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/kernel.h"
#include "platform/posix/device_node_lock.h"
#include "platform/posix/machine_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOwnerPrefix = "vzlkown";
constexpr const char* kOtherPrefix = "vzlkoth";

struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// useradd and userdel fail while another program edits the user list: tried again.
bool RunRetrying(const std::string& command) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (RunQuietly(command)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void RemoveUser(const std::string& name) {
    if (::getpwnam(name.c_str())) RunRetrying("userdel " + name);
}

// Users that an earlier run of this test left behind when it was killed:
// their names end in the pid of a process that is gone.
void RemoveLeftovers() {
    std::ifstream passwd("/etc/passwd");
    for (std::string line; std::getline(passwd, line);) {
        const std::string name = line.substr(0, line.find(':'));
        for (const char* prefix : {kOwnerPrefix, kOtherPrefix}) {
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string pid = name.substr(std::string(prefix).size());
            if (!pid.empty() && !fs::exists("/proc/" + pid)) RemoveUser(name);
        }
    }
}

bool MakeUser(const std::string& name, TestUser* user) {
    if (!RunRetrying("useradd --no-create-home --no-user-group --shell /usr/sbin/nologin " + name)) return false;
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry) return false;
    *user = TestUser{name, entry->pw_uid, entry->pw_gid};
    return true;
}

// One part of the test run as a user, in a process of its own: body runs,
// its outcome comes back, and whatever it took stays held until finish().
class AsUser {
public:
    AsUser(const TestUser& user, const std::function<std::string()>& body) {
        if (::pipe(result_) != 0 || ::pipe(finish_) != 0) return;
        child_ = ::fork();
        if (child_ != 0) {
            ::close(result_[1]);
            ::close(finish_[0]);
            return;
        }
        // Only its own two pipe ends: another part's finish must not wait
        // for this one's end, and what the test holds is not this part's.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != result_[1] && fd != finish_[0]) ::close(fd);
        std::string outcome;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0 || ::getuid() == 0)
            outcome = "! could not become " + user.name;
        else
            outcome = body();
        (void)!::write(result_[1], outcome.data(), outcome.size());
        ::close(result_[1]);
        char go;
        (void)!::read(finish_[0], &go, 1);
        ::_exit(0);  // what it holds goes with it
    }
    ~AsUser() { finish(); }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

    // A part that does not answer within a few seconds is ended: a test
    // fails, it never hangs.
    std::string outcome() {
        if (!read_) {
            read_ = true;
            if (child_ <= 0) return outcome_ = "! no process";
            char buffer[512];
            for (;;) {
                pollfd ready{result_[0], POLLIN, 0};
                if (::poll(&ready, 1, 10000) <= 0) {
                    ::kill(child_, SIGKILL);
                    return outcome_ += "! no answer";
                }
                const ssize_t got = ::read(result_[0], buffer, sizeof buffer);
                if (got <= 0) break;
                outcome_.append(buffer, got);
            }
        }
        return outcome_;
    }
    void finish() {
        if (child_ <= 0) return;
        outcome();
        ::close(finish_[1]);
        ::waitpid(child_, nullptr, 0);
        ::close(result_[0]);
        child_ = 0;
    }

private:
    int result_[2] = {-1, -1}, finish_[2] = {-1, -1};
    pid_t child_ = -1;
    bool read_ = false;
    std::string outcome_;
};

// A lock's outcome as a text: its result's letter, then the refusal.
std::string Code(plat::JobLockResult result) {
    switch (result) {
        case plat::JobLockResult::Taken: return "Taken";
        case plat::JobLockResult::Busy: return "Busy";
        case plat::JobLockResult::Refused: return "Refused";
        case plat::JobLockResult::Unavailable: return "Unavailable";
    }
    return "?";
}

std::string TakeNode(const std::string& node) {
    plat::DeviceJobLockHandle lock = nullptr;
    char refusal[512] = "";
    const plat::JobLockResult result = plat::TakeDeviceNodeLock(node.c_str(), &lock, refusal, sizeof refusal);
    if ((result == plat::JobLockResult::Taken) != (lock != nullptr)) return "! handle does not match the result";
    return refusal[0] ? Code(result) + ": " + refusal : Code(result);
}

class OtherUserLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0) return;
        RemoveLeftovers();
        const std::string pid = std::to_string(::getpid());
        made_ = MakeUser(kOwnerPrefix + pid, &owner_) && MakeUser(kOtherPrefix + pid, &other_);
    }
    // Runs however the tests ended; a killed run is cleaned up by the next.
    static void TearDownTestSuite() {
        RemoveUser(owner_.name);
        RemoveUser(other_.name);
    }

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "making users and device nodes needs root";
        ASSERT_TRUE(made_) << "useradd failed";
        char pattern[] = "/tmp/vz-user-locks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
        // The device node as udev leaves it for the user at the seat: that
        // user may open it, no other (its numbers are those of /dev/null).
        node_ = (folder_ / "hidraw9").string();
        if (::mknod(node_.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
            GTEST_SKIP() << "this machine does not let the test make a device node: " << std::strerror(errno);
        ASSERT_EQ(::chown(node_.c_str(), owner_.uid, 0), 0);
        // Where shared lock files would go: open to every user, sticky.
        shared_ = folder_ / "shared";
        fs::create_directory(shared_);
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
        plat::SetMachineLockFolder(shared_.string());
    }
    void TearDown() override {
        plat::SetMachineLockFolder("");
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    static inline TestUser owner_, other_;
    static inline bool made_ = false;
    fs::path folder_, shared_;
    std::string node_;
};

// The other user can neither hold the owner's lock (the owner's job goes
// on) nor spoil it with files planted where shared lock files would be (two
// of the owner's jobs still keep each other out). Root, as a root-run
// vuzuzod-cli, and the owner's program keep each other out too.
TEST_F(OtherUserLockTest, AnotherUserCanNeitherHoldNorSpoilTheDeviceLock) {
    const std::string node = node_;
    const std::string lockFile = plat::MachineLockFile(("device " + node).c_str());
    AsUser intruder(other_, [&] {
        std::string outcome = TakeNode(node);
        // A file there that only it may open, and holds.
        const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        if (held < 0 || ::fchmod(held, 0600) != 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0)
            return "! could not plant " + lockFile;
        return outcome;
    });
    EXPECT_EQ(intruder.outcome(), "Refused: " + node + " cannot be opened (Permission denied)");

    {
        AsUser first(owner_, [&] { return TakeNode(node); });
        ASSERT_EQ(first.outcome(), "Taken") << "the other user holds the owner's lock";
        AsUser second(owner_, [&] { return TakeNode(node); });
        EXPECT_EQ(second.outcome(), "Busy") << "two of the owner's jobs at once";
        EXPECT_EQ(TakeNode(node), "Busy") << "root beside the owner";
    }
    AsUser again(owner_, [&] { return TakeNode(node); });
    EXPECT_EQ(again.outcome(), "Taken") << "not given back when its holder ended";
    again.finish();

    plat::DeviceJobLockHandle root = nullptr;
    char refusal[256] = "";
    ASSERT_EQ(plat::TakeDeviceNodeLock(node.c_str(), &root, refusal, sizeof refusal), plat::JobLockResult::Taken);
    AsUser beside(owner_, [&] { return TakeNode(node); });
    EXPECT_EQ(beside.outcome(), "Busy") << "the owner beside root";
    beside.finish();
    plat::ReleaseDeviceNodeLock(root);
}

// A path that is not the device's node, or no node at all: what the lock
// makes of each.
TEST_F(OtherUserLockTest, WhatIsNoDeviceNodeIsRefusedAndNoNodeAtAllIsUnavailable) {
    const fs::path plain = folder_ / "plain";
    std::ofstream(plain) << "not a device";
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0666), 0);
    const struct {
        fs::path path;
        std::string expected;
    } cases[] = {
        {plain, "Refused: " + plain.string() + " is no device node (No such device)"},
        {folder_ / "pipe", "Refused: " + (folder_ / "pipe").string() + " is no device node (No such device)"},
        {folder_ / "gone", "Unavailable"},
        {plain / "below a file", "Unavailable"},
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.path.string());
        AsUser owner(owner_, [&] { return TakeNode(path.path.string()); });
        EXPECT_EQ(owner.outcome(), path.expected);
    }
}

// The locks of a shared folder: what the other user plants there under a
// lock's name is never "no lock, go on" for the owner, and the refusal names
// the file.
TEST_F(OtherUserLockTest, PlantedSharedLockFilesAreRefusedAndNamed) {
    const struct {
        const char* what;
        mode_t mode;  // of a planted file; 0 for a link
        bool holdIt;
        std::string expected;
    } cases[] = {
        {"a file no one else may open", 0600, false, "Refused"},
        {"a file held and others may only read", 0644, true, "Busy"},
        {"a link", 0, false, "Refused"},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.what);
        const std::string name = std::string("device planted as ") + planted.what;
        const std::string file = plat::MachineLockFile(name.c_str());
        AsUser intruder(other_, [&]() -> std::string {
            if (planted.mode == 0) {
                std::error_code error;
                fs::create_symlink("/etc/shadow", file, error);
                return error ? "! " + error.message() : "planted";
            }
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, planted.mode);
            if (fd < 0 || ::fchmod(fd, planted.mode) != 0) return "! cannot plant";
            if (planted.holdIt && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return "! cannot hold";
            return "planted";
        });
        ASSERT_EQ(intruder.outcome(), "planted");
        AsUser owner(owner_, [&]() -> std::string {
            plat::MachineLockHandle lock = nullptr;
            char refusal[512] = "";
            switch (plat::TakeMachineLock(name.c_str(), &lock, refusal, sizeof refusal)) {
                case plat::MachineLockResult::Taken: return "Taken";
                case plat::MachineLockResult::Busy: return "Busy";
                case plat::MachineLockResult::Unavailable: return "Unavailable";
                case plat::MachineLockResult::Refused:
                    return std::string(refusal).rfind(file + " ", 0) == 0 ? "Refused" : std::string("Refused: ") + refusal;
            }
            return "?";
        });
        EXPECT_EQ(owner.outcome(), planted.expected);
    }
}

}  // namespace
