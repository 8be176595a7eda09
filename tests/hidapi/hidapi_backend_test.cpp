// The real backend on a machine without HID devices: the library loads and
// unloads promptly, the device set is empty, and bad paths and handles fail
// with the right errors; no VUZUZOD is on USB, and a node's access is read
// from its group and mode.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/hidapi/hidapi_backend.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace {

using namespace std::chrono_literals;

// True when /sys/class/hidraw exists and has at least one entry. A missing folder counts as no
// devices, because the error is swallowed.
bool MachineHasHidDevices() {
    std::error_code error;
    std::filesystem::directory_iterator nodes("/sys/class/hidraw", error);
    return !error && nodes != std::filesystem::directory_iterator();
}

class HidapiBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = plat::LoadHidLibrary("HID.DLL");
        ASSERT_NE(library_, nullptr);
        getHidGuid_ = reinterpret_cast<plat::HidGetHidGuidFn>(plat::FindLibraryEntry(library_, "HidD_GetHidGuid"));
        ASSERT_NE(getHidGuid_, nullptr);
        // Fills hidClass_, the interface class the device-set tests ask for.
        getHidGuid_(&hidClass_);
    }
    void TearDown() override {
        // Frees the library only if SetUp managed to load it.
        if (library_) plat::FreeHidLibrary(library_);
    }

    plat::LibraryHandle library_ = nullptr;
    plat::HidGetHidGuidFn getHidGuid_ = nullptr;
    plat::InterfaceClass hidClass_{};
};

TEST_F(HidapiBackendTest, HasEveryEntryPointTheProgramLooksUp) {
    for (const char* name : {"HidD_GetHidGuid", "HidD_GetAttributes", "HidD_SetFeature", "HidD_GetFeature"})
        EXPECT_NE(plat::FindLibraryEntry(library_, name), nullptr) << name;
    // An entry point the backend does not provide comes back null, with 127 as the last error.
    EXPECT_EQ(plat::FindLibraryEntry(library_, "HidD_FlushQueue"), nullptr);
    EXPECT_EQ(plat::LastError(), 127u);
}

TEST_F(HidapiBackendTest, NoDevicesMeansAnEmptyDeviceSet) {
    // Skipped on machines with hidraw nodes, because the set would not be empty there.
    if (MachineHasHidDevices()) GTEST_SKIP() << "this machine has HID devices";
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&hidClass_);
    ASSERT_NE(set, plat::kInvalidDeviceSet);
    // Index 0 of an empty set fails with 259.
    EXPECT_FALSE(plat::EnumDeviceInterface(set, &hidClass_, 0));
    EXPECT_EQ(plat::LastError(), 259u);
    // Starts at 7 so the test shows a failed path query leaves it untouched.
    std::uint32_t required = 7;
    EXPECT_FALSE(plat::GetDeviceInterfacePath(set, 0, nullptr, 0, &required));
    EXPECT_EQ(required, 7u);
    plat::CloseDeviceSet(set);
    // After CloseDeviceSet the set handle is refused, with the same 6 that the file calls give for
    // a handle that is not open.
    EXPECT_FALSE(plat::EnumDeviceInterface(set, &hidClass_, 0));
    EXPECT_EQ(plat::LastError(), 6u);
}

TEST_F(HidapiBackendTest, AnotherInterfaceClassListsNothing) {
    plat::InterfaceClass other = hidClass_;
    // Flipping one bit of data1 makes the class differ from the HID one, so the set lists nothing
    // even on a machine with devices.
    other.data1 ^= 1;
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&other);
    ASSERT_NE(set, plat::kInvalidDeviceSet);
    EXPECT_FALSE(plat::EnumDeviceInterface(set, &other, 0));
    plat::CloseDeviceSet(set);
}

TEST_F(HidapiBackendTest, PathsThatAreNoHidDeviceDoNotOpen) {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the name of the folder it
    // made.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vz_hidapi_test_XXXXXX";
    std::string pattern = folder.string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string file = pattern + "/hidraw0";
    // Creates an empty regular file named like a hidraw node.
    std::FILE* stream = std::fopen(file.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);

    // A missing path gives file-not-found. An existing path that is no HID device (a folder, a
    // plain file or /dev/null) gives 31.
    struct Case {
        std::string path;
        std::uint32_t error;
    } cases[] = {
        {pattern + "/hidraw9", plat::kErrorFileNotFound},
        {pattern, 31},  // a folder
        {file, 31},     // a plain file
        {"/dev/null", 31},
    };
    for (const Case& c : cases) {
        // Clears the last error so each case proves that the open itself set it.
        plat::SetLastError(0);
        EXPECT_EQ(plat::OpenDevicePath(c.path.c_str()), plat::kInvalidFile) << c.path;
        EXPECT_EQ(plat::LastError(), c.error) << c.path;
    }
    std::filesystem::remove_all(pattern);
}

TEST_F(HidapiBackendTest, CallsOnAHandleThatIsNotOpenFailCleanly) {
    // The library's entry points are called directly on a handle that is not open.
    auto getFeature = reinterpret_cast<plat::HidGetFeatureFn>(plat::FindLibraryEntry(library_, "HidD_GetFeature"));
    auto getAttributes =
        reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(library_, "HidD_GetAttributes"));
    std::uint8_t report[65] = {};
    plat::IoRecord io{};
    std::uint32_t count = 0;
    plat::HidAttributes attributes{sizeof(plat::HidAttributes), 0, 0, 0};
    // These calls report failure by returning 0.
    EXPECT_EQ(getFeature(plat::kInvalidFile, report, sizeof report), 0);
    EXPECT_EQ(getAttributes(plat::kInvalidFile, &attributes), 0);
    // The write fails at once instead of going pending.
    EXPECT_FALSE(plat::StartWrite(plat::kInvalidFile, report, sizeof report, &count, &io));
    EXPECT_EQ(plat::LastError(), 6u);
    EXPECT_FALSE(plat::GetIoResult(plat::kInvalidFile, &io, &count, true));
    EXPECT_EQ(plat::LastError(), 6u);
    EXPECT_FALSE(plat::CancelIo(plat::kInvalidFile));
}

// The watcher re-scans once a second here (no udev daemon); unloading must
// not wait out the period.
// The backend's job lock is on the device node itself: two paths that reach
// one node share it, and a path with nothing there leaves no lock to take.
TEST(HidapiJobLockTest, TheLockIsOnTheNodeWhateverPathReachesIt) {
    // Creating a character node needs root, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    char pattern[] = "/tmp/vz-node-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string node = (folder / "hidraw5").string(), link = (folder / "vuzuzod").string();
    // If the machine refuses to make the node, the test removes the folder and skips instead of
    // failing.
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "this machine does not let the test make a device node";
    }
    // The symlink is a second path that reaches the same node.
    std::filesystem::create_symlink(node, link);

    plat::DeviceJobLockHandle first = nullptr, second = nullptr;
    // Starts non-empty so the test shows that taking the lock clears it.
    char refusal[256] = "x";
    ASSERT_EQ(plat::TakeDeviceJobLock(node.c_str(), &first, refusal, sizeof refusal), plat::JobLockResult::Taken);
    EXPECT_STREQ(refusal, "");
    // Through the link the node is already held, so the result is Busy and no lock handle is given
    // out.
    EXPECT_EQ(plat::TakeDeviceJobLock(link.c_str(), &second, refusal, sizeof refusal), plat::JobLockResult::Busy);
    EXPECT_EQ(second, nullptr);
    plat::ReleaseDeviceJobLock(first);
    // Once the first lock is released, the same link path takes it.
    EXPECT_EQ(plat::TakeDeviceJobLock(link.c_str(), &second, refusal, sizeof refusal), plat::JobLockResult::Taken);
    plat::ReleaseDeviceJobLock(second);

    // hidraw6 does not exist, so there is nothing to lock.
    EXPECT_EQ(plat::TakeDeviceJobLock((folder / "hidraw6").c_str(), &second, refusal, sizeof refusal),
              plat::JobLockResult::Unavailable);
    EXPECT_EQ(second, nullptr);
    std::filesystem::remove_all(folder);
}

TEST(HidapiLibraryTest, UnloadsPromptly) {
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    ASSERT_NE(library, nullptr);
    auto before = std::chrono::steady_clock::now();
    plat::FreeHidLibrary(library);
    // The 500 ms bound is far below the one-second rescan period, so an unload that waited out a
    // rescan would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

}  // namespace

// --- USB devices below HID ---------------------------------------------------

namespace {

// This machine has no VUZUZOD: the listing works and finds none.
TEST(HidapiUsbDevices, AMachineWithoutAVuzuzodListsNone) {
    // The callback counts entries through the void* context, which points at count.
    int count = 0;
    ASSERT_TRUE(plat::ListUsbDevices(0x0483, 0x0000, [](const plat::UsbDeviceEntry&, void* n) { ++*static_cast<int*>(n); },
                                     &count));
    // The call returning true shows the listing worked. A count of zero shows nothing matched.
    EXPECT_EQ(count, 0);
}

// A node's access as its owner, group and mode give it, on a real file.
TEST(HidapiUsbDevices, NodeAccessTellsTheGroupThatMayOpenIt) {
    // The process id in the name keeps parallel test runs from using the same file.
    const std::string node = (std::filesystem::temp_directory_path() / ("vz_node_" + std::to_string(::getpid()))).string();
    std::ofstream(node) << "";
    const struct group* users = ::getgrnam("users");
    // Skips when there is no 'users' group or it has gid 0.
    if (!users || users->gr_gid == 0) {
        std::filesystem::remove(node);
        GTEST_SKIP() << "no group 'users' on this machine";
    }
    // A uid of -1 leaves the owner as it is and changes only the group.
    if (::chown(node.c_str(), static_cast<uid_t>(-1), users->gr_gid) != 0) {
        std::filesystem::remove(node);
        GTEST_SKIP() << "this user may not give a file to the group 'users'";
    }
    ::chmod(node.c_str(), 0660);
    // With mode 0660 the group may read and write, so the access names 'users' as the group to
    // join.
    vz_hidapi::NodeAccess access = vz_hidapi::LookAtNodeAccess(node);
    EXPECT_EQ(access.group, "users");
    EXPECT_TRUE(access.opens);  // the owner, or root
    // Sized by a first getgroups(0, nullptr) call plus one spare slot, then trimmed to the count
    // the second call returns.
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    // The effective gid is checked as well, because getgroups need not include it.
    const bool member = ::getegid() == users->gr_gid ||
                        std::find(groups.begin(), groups.end(), users->gr_gid) != groups.end();
    EXPECT_EQ(access.inGroup, member);

    ::chmod(node.c_str(), 0600);  // the group may not: no group to join
    // With mode 0600 the group has no access, so no group is named.
    EXPECT_EQ(vz_hidapi::LookAtNodeAccess(node).group, "");
    std::filesystem::remove(node);
    // After the file is removed, the lookup says it does not open and reports file-not-found.
    access = vz_hidapi::LookAtNodeAccess(node);  // gone
    EXPECT_FALSE(access.opens);
    EXPECT_EQ(access.openError, plat::kErrorFileNotFound);
}

}  // namespace
