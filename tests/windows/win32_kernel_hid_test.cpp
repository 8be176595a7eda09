// The Win32 kernel services and HID calls, run under Wine: the seam's
// values and outcomes as the system relies on them.
#include <gtest/gtest.h>

#include <windows.h>
#undef CreateEvent

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/report_transport.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/posix/sleep_hook.h"

namespace {

// The waits use a time-out of 0, so each one only polls. Traced: with nothing set, the poll times
// out; with only `automatic` set, it returns 1 and then times out, because that wait reset it.
// With both set, it returns 0 twice: the lower index wins and `manual` stays signalled. After
// `manual` is reset, it returns 1, so the two waits that reported 0 left the auto-reset event
// `automatic` signalled.
TEST(Win32Kernel, WaitReportsTheLowestSignalledEventAndResetsOnlyAutoResetOnes) {
    plat::EventHandle manual = plat::CreateEvent(true, false);
    plat::EventHandle automatic = plat::CreateEvent(false, false);
    plat::EventHandle both[] = {manual, automatic};

    EXPECT_EQ(plat::WaitForEvents(2, both, 0), plat::kWaitTimeout);
    plat::SetEvent(automatic);
    EXPECT_EQ(plat::WaitForEvents(2, both, 0), 1u);
    EXPECT_EQ(plat::WaitForEvents(2, both, 0), plat::kWaitTimeout) << "the wait resets an auto-reset event";

    plat::SetEvent(manual);
    plat::SetEvent(automatic);
    EXPECT_EQ(plat::WaitForEvents(2, both, 0), 0u);
    EXPECT_EQ(plat::WaitForEvents(2, both, 0), 0u) << "a manual-reset event stays signalled";
    plat::ResetEvent(manual);
    EXPECT_EQ(plat::WaitForEvents(2, both, 0), 1u);

    // A null handle in the array, or a count of 0, must give `kWaitFailed` and not a time-out, so
    // that a caller can tell a bad call from a quiet device.
    plat::EventHandle withNull[] = {manual, nullptr};
    EXPECT_EQ(plat::WaitForEvents(2, withNull, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForEvents(0, both, 0), plat::kWaitFailed);
    plat::CloseEvent(manual);
    plat::CloseEvent(automatic);
}

// The procedure blocks on `go` until the test sets it. While it waits, the exit code must read
// `kStillActive` and a 20 ms wait must time out. After `SetEvent`, the wait returns 0 and the code
// is the procedure's 42. A null thread handle fails the wait.
TEST(Win32Kernel, ThreadIsStillActiveUntilItsProcedureReturns) {
    plat::EventHandle go = plat::CreateEvent(true, false);
    plat::ThreadHandle thread = plat::StartThread(
        [](void* event) -> std::uint32_t {
            // The thread's parameter is the event handle itself; its address serves as a
            // one-element array for the wait.
            plat::WaitForEvents(1, reinterpret_cast<plat::EventHandle*>(&event), plat::kInfinite);
            return 42;
        },
        go);
    ASSERT_NE(thread, nullptr);
    std::uint32_t code = 0;
    ASSERT_TRUE(plat::GetThreadExitCode(thread, &code));
    EXPECT_EQ(code, plat::kStillActive);
    EXPECT_EQ(plat::WaitForThread(thread, 20), plat::kWaitTimeout);

    plat::SetEvent(go);
    EXPECT_EQ(plat::WaitForThread(thread, 5000), 0u);
    ASSERT_TRUE(plat::GetThreadExitCode(thread, &code));
    EXPECT_EQ(code, 42u);
    plat::CloseThread(thread);
    plat::CloseEvent(go);
    EXPECT_EQ(plat::WaitForThread(nullptr, 0), plat::kWaitFailed);
}

// `lock` and `entered` are static so that the lambda, which captures nothing and is passed as a
// plain procedure, can reach them. This thread enters the lock twice. After one leave, the other
// thread still cannot get in (50 ms time-out); after the second leave, it enters and sets
// `entered`.
TEST(Win32Kernel, LockIsReenteredByItsHolderAndKeepsOthersOut) {
    static plat::LockHandle lock = plat::CreateLock();
    static plat::EventHandle entered = plat::CreateEvent(true, false);
    plat::EnterLock(lock);
    plat::EnterLock(lock);
    plat::ThreadHandle other = plat::StartThread(
        [](void*) -> std::uint32_t {
            plat::EnterLock(lock);
            plat::SetEvent(entered);
            plat::LeaveLock(lock);
            return 0;
        },
        nullptr);
    ASSERT_NE(other, nullptr);
    plat::LeaveLock(lock);
    EXPECT_EQ(plat::WaitForEvents(1, &entered, 50), plat::kWaitTimeout) << "still held once";
    plat::LeaveLock(lock);
    EXPECT_EQ(plat::WaitForEvents(1, &entered, 5000), 0u);
    EXPECT_EQ(plat::WaitForThread(other, 5000), 0u);
    plat::CloseThread(other);
}

// The machine-wide lock is a named mutex: another holder (here another
// thread; a mutex is owned by its thread as by its process) keeps it until
// it gives it back or ends. Device paths differ in case for the same device.
struct MachineLockHolder {
    // The name is given to `TakeMachineLock`. `releaseAtEnd` chooses between giving the lock back
    // and letting the thread end while it still holds it.
    const char* name;
    bool releaseAtEnd;
    // `taken` is set once the holder has tried for the lock; `finish` holds the holder in place
    // until the test has made its checks.
    plat::EventHandle taken, finish;
    // The holder's outcome, read by the test only after `taken` is signalled.
    plat::MachineLockResult result;
};

// Runs on its own thread so that the lock has an owner other than the test's thread. When
// `releaseAtEnd` is false, it returns still holding the lock, which leaves the lock abandoned when
// the thread ends.
std::uint32_t HoldMachineLock(void* param) {
    auto* holder = static_cast<MachineLockHolder*>(param);
    plat::MachineLockHandle lock = nullptr;
    holder->result = plat::TakeMachineLock(holder->name, &lock);
    plat::SetEvent(holder->taken);
    plat::WaitForEvents(1, &holder->finish, plat::kInfinite);
    if (holder->releaseAtEnd) plat::ReleaseMachineLock(lock);
    return 0;
}

// Runs twice, once released and once abandoned. While the holder has the name, the same name in
// other letter case is `Busy` and leaves `mine` null. A name that differs in one character ("7&2"
// for "7&1") is its own lock and is `Taken`. After the holder's thread ends, by either way, the
// original name can be taken again.
TEST(Win32Kernel, MachineLockKeepsOtherHoldersOutUntilReleasedOrAbandoned) {
    for (bool releaseAtEnd : {true, false}) {
        SCOPED_TRACE(releaseAtEnd ? "released" : "abandoned");
        // `result` starts as `Unavailable`, so the assert on `Taken` fails if the holder never
        // wrote its outcome.
        MachineLockHolder holder{"device \\\\?\\HID#VID_0483&PID_0000#7&1#{guid}", releaseAtEnd,
                                 plat::CreateEvent(true, false), plat::CreateEvent(true, false),
                                 plat::MachineLockResult::Unavailable};
        plat::ThreadHandle other = plat::StartThread(HoldMachineLock, &holder);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(plat::WaitForEvents(1, &holder.taken, 5000), 0u);
        ASSERT_EQ(holder.result, plat::MachineLockResult::Taken);

        plat::MachineLockHandle mine = nullptr;
        EXPECT_EQ(plat::TakeMachineLock("device \\\\?\\hid#vid_0483&pid_0000#7&1#{GUID}", &mine),
                  plat::MachineLockResult::Busy);
        EXPECT_EQ(mine, nullptr);
        plat::MachineLockHandle unrelated = nullptr;
        EXPECT_EQ(plat::TakeMachineLock("device \\\\?\\hid#vid_0483&pid_0000#7&2#{guid}", &unrelated),
                  plat::MachineLockResult::Taken);
        plat::ReleaseMachineLock(unrelated);

        plat::SetEvent(holder.finish);
        ASSERT_EQ(plat::WaitForThread(other, 5000), 0u);
        plat::CloseThread(other);
        EXPECT_EQ(plat::TakeMachineLock(holder.name, &mine), plat::MachineLockResult::Taken);
        plat::ReleaseMachineLock(mine);
        plat::CloseEvent(holder.taken);
        plat::CloseEvent(holder.finish);
    }
}

// Report polls sleep 1 ms each; a sleep of a whole timer tick would make
// every transfer many times slower than the device.
TEST(Win32Kernel, OneMillisecondSleepLastsAboutOneMillisecond) {
    // 50 sleeps of 1 ms must take at least 49 ms and less than 200 ms. If each sleep were rounded
    // up to a coarse timer tick, the total would pass the upper bound.
    constexpr int kSleeps = 50;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSleeps; ++i) plat::Sleep(1);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(elapsed.count(), kSleeps - 1);
    EXPECT_LT(elapsed.count(), kSleeps * 4) << kSleeps << " sleeps of 1 ms took " << elapsed.count() << " ms";
}

// The path carries the process id, so that concurrent runs do not collide, and it is removed first
// in case an earlier run left it.
TEST(Win32Kernel, NewFileIsWrittenOnceAndNeverReplaced) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vz-newfile-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::filesystem::remove(path);

    plat::NewFileHandle file = plat::CreateNewFile(path.string().c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(plat::WriteNewFile(file, "abc\n", 4));
    EXPECT_TRUE(plat::CloseNewFile(file));

    // The last error is cleared first, so the check proves that the failing create set
    // `kErrorFileExists`. The content still reads "abc\n" afterwards: the default mode never
    // replaces an existing file.
    plat::SetLastError(0);
    EXPECT_EQ(plat::CreateNewFile(path.string().c_str()), nullptr);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "abc\n");
    in.close();
    std::filesystem::remove(path);

    // A folder that is not there fails with some other reason, so a caller can tell "already
    // exists" from every other failure.
    EXPECT_EQ(plat::CreateNewFile("Z:\\no such folder\\x\\y.txt"), nullptr);
    EXPECT_NE(plat::LastError(), plat::kErrorFileExists);
}

// A file the user confirmed replacing: the new one takes the name whole; a
// replace given up or refused leaves the old one as it was.
TEST(Win32Kernel, ConfirmedReplaceTakesTheNameWholeOrLeavesTheOldFile) {
    // In `Replace` mode, the written bytes do not reach the name while the file is open: `read()`
    // still gives "old\n" after the write. `DiscardNewFile` keeps the old file, and only
    // `CloseNewFile` puts "new\n" under the name.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vz-replace-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::filesystem::path path = folder / "points.txt";
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::ofstream(path, std::ios::binary) << "old\n";

    plat::NewFileHandle file = plat::CreateNewFile(path.string().c_str(), plat::NewFileMode::Replace);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(plat::WriteNewFile(file, "new\n", 4));
    EXPECT_EQ(read(), "old\n");
    plat::DiscardNewFile(file);
    EXPECT_EQ(read(), "old\n");

    file = plat::CreateNewFile(path.string().c_str(), plat::NewFileMode::Replace);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(plat::WriteNewFile(file, "new\n", 4));
    EXPECT_TRUE(plat::CloseNewFile(file)) << plat::LastError();
    EXPECT_EQ(read(), "new\n");

    // A folder under the name is never replaced.
    std::filesystem::create_directory(folder / "kept");
    // A folder under the target name is refused even in `Replace` mode, and the folder stays.
    EXPECT_EQ(plat::CreateNewFile((folder / "kept").string().c_str(), plat::NewFileMode::Replace), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "kept"));

    // The listing holds only "kept" and "points.txt", so neither the discarded write nor the
    // committed one left another file in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "points.txt"}));
    std::filesystem::remove_all(folder);
}

// Folders named in other scripts than Latin, as many user profiles are. The
// code page of Windows here cannot spell them, so the A calls and fopen
// would reach "????" or a look-alike name: the seam's UTF-8 paths must be
// opened by their UTF-16 names.
class Win32UserFiles : public ::testing::Test {
protected:
    // The folder name mixes Cyrillic, CJK and an emoji from outside the 16-bit range, which UTF-16
    // writes as a surrogate pair. The root carries the process id and is removed whole in
    // `TearDown`.
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / (L"vz-files-" + std::to_wstring(GetCurrentProcessId()));
        folder = root / L"Тест 測試 📍";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Gives the path's UTF-8 bytes in a `std::string`, the form in which the plat file calls take
    // paths.
    static std::string Utf8(const std::filesystem::path& path) {
        std::u8string bytes = path.u8string();
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::wstring> NamesInFolder() const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().wstring());
        return names;
    }
    // Reads until `fread` returns 0, then closes the file: each `FILE*` passed in is used up.
    static std::string ReadAll(std::FILE* file) {
        std::string text;
        char buffer[256];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        return text;
    }

    std::filesystem::path root, folder;
};

// A guard for the tests below. With `WC_NO_BEST_FIT_CHARS`, `lost` is set when a character of the
// folder's name has no form in the ANSI code page. If it has one for each, the A calls could pass
// these tests as well.
TEST_F(Win32UserFiles, TheCodePageCannotSpellTheNamesTested) {
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, nullptr, 0, nullptr, &lost);
    EXPECT_TRUE(lost) << "code page " << GetACP() << " spells them: the tests below would prove nothing";
}

// The listing must hold the exact UTF-16 name, which shows that the file was made under its real
// name and not a substitute.
TEST_F(Win32UserFiles, FileIsCreatedAndReadUnderItsRealName) {
    const std::string path = Utf8(folder / L"aźb.txt");
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
    ASSERT_NE(file, nullptr) << plat::LastError();
    EXPECT_TRUE(plat::WriteNewFile(file, "0102\r\nabc\n", 10));
    EXPECT_TRUE(plat::CloseNewFile(file));
    EXPECT_EQ(NamesInFolder(), std::vector<std::wstring>{L"aźb.txt"});

    // `Text` mode turns "\r\n" into "\n": the 10 bytes written read back as 9 characters, while
    // `Bytes` mode gives all 10 back.
    std::FILE* text = plat::OpenReadFile(path.c_str(), plat::ReadMode::Text);
    ASSERT_NE(text, nullptr) << plat::LastError();
    EXPECT_EQ(ReadAll(text), "0102\nabc\n");
    std::FILE* bytes = plat::OpenReadFile(path.c_str(), plat::ReadMode::Bytes);
    ASSERT_NE(bytes, nullptr) << plat::LastError();
    EXPECT_EQ(ReadAll(bytes), "0102\r\nabc\n");

    plat::SetLastError(0);
    EXPECT_EQ(plat::CreateNewFile(path.c_str()), nullptr);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
}

// Each failure leaves the system's reason for the message.
TEST_F(Win32UserFiles, FailuresLeaveTheSystemsReason) {
    // `Case` holds references to the two strings above, which outlive the loop. The missing file
    // sits in a real folder, so a create there would succeed; `ERROR_SUCCESS` marks that the
    // create check is skipped for it. The missing folder fails both calls with
    // `ERROR_PATH_NOT_FOUND`.
    const std::string missingFile = Utf8(folder / L"нет.txt");
    const std::string missingFolder = Utf8(folder / L"нет" / L"點.txt");
    struct Case {
        const std::string& path;
        DWORD openError, createError;
    } cases[] = {
        {missingFile, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
        {missingFolder, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plat::SetLastError(0);
        EXPECT_EQ(plat::OpenReadFile(c.path.c_str(), plat::ReadMode::Text), nullptr);
        EXPECT_EQ(plat::LastError(), c.openError);
        if (c.createError == ERROR_SUCCESS) continue;
        EXPECT_EQ(plat::CreateNewFile(c.path.c_str()), nullptr);
        EXPECT_EQ(plat::LastError(), c.createError);
    }
    // A 200-character buffer gets a reason longer than 3 characters. A 6-character buffer gets its
    // first 5 characters and the terminator, which is checked against `substr(0, 5)`.
    char reason[200];
    plat::DescribeFileError(ERROR_PATH_NOT_FOUND, reason, sizeof reason);
    EXPECT_GT(std::strlen(reason), 3u);
    // Cut to fit, and still a whole text.
    char shortReason[6];
    plat::DescribeFileError(ERROR_PATH_NOT_FOUND, shortReason, sizeof shortReason);
    EXPECT_EQ(std::string(reason).substr(0, 5), shortReason);
    // No failing call may leave anything in the folder.
    EXPECT_TRUE(NamesInFolder().empty());
}

// A path that is not UTF-8 names no file for sure: it is refused, never
// guessed at, and nothing is made.
TEST_F(Win32UserFiles, PathThatIsNotUtf8IsRefused) {
    // The bytes 0xFF and 0xFE never occur in UTF-8. Both calls must fail with
    // `ERROR_NO_UNICODE_TRANSLATION`, create nothing, and still get a readable reason.
    const std::string path = Utf8(folder) + "\\a\xff\xfe.txt";
    plat::SetLastError(0);
    EXPECT_EQ(plat::CreateNewFile(path.c_str()), nullptr);
    EXPECT_EQ(plat::LastError(), static_cast<std::uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
    plat::SetLastError(0);
    EXPECT_EQ(plat::OpenReadFile(path.c_str(), plat::ReadMode::Bytes), nullptr);
    EXPECT_EQ(plat::LastError(), static_cast<std::uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_TRUE(NamesInFolder().empty());
    char reason[200];
    plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
    EXPECT_GT(std::strlen(reason), 3u);
}

// Only the year and month are compared with the system clock read just before, so only a change of
// month between the two reads could differ. The last-error part sets it through one layer and
// reads it through the other, both ways, so the plat calls and the Win32 calls share the thread's
// last error.
TEST(Win32Kernel, LocalTimeIsTheClocksAndLastErrorIsTheThreads) {
    SYSTEMTIME before;
    ::GetLocalTime(&before);
    plat::LocalTime now = plat::GetLocalTime();
    EXPECT_EQ(now.year, before.wYear);
    EXPECT_EQ(now.month, before.wMonth);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.second, 59);

    plat::SetLastError(1234);
    EXPECT_EQ(::GetLastError(), 1234u);
    ::SetLastError(77);
    EXPECT_EQ(plat::LastError(), 77u);
}

// The HID interface class as Windows defines it.
constexpr plat::InterfaceClass kHidClass{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Two classes are equal when the three number fields match and `data4` matches byte for byte.
bool SameClass(const plat::InterfaceClass& a, const plat::InterfaceClass& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// The four entry names must resolve, and an unknown name must give null. `HidD_GetHidGuid`, called
// through its looked-up address, must fill in the class defined above.
TEST(Win32Hid, LibraryGivesTheFourEntriesTheSystemBindsByName) {
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"HidD_GetHidGuid", "HidD_GetAttributes", "HidD_SetFeature", "HidD_GetFeature"})
        EXPECT_NE(plat::FindLibraryEntry(library, name), nullptr) << name;
    EXPECT_EQ(plat::FindLibraryEntry(library, "HidD_NoSuchEntry"), nullptr);

    auto getHidGuid = reinterpret_cast<plat::HidGetHidGuidFn>(plat::FindLibraryEntry(library, "HidD_GetHidGuid"));
    plat::InterfaceClass hidClass{};
    getHidGuid(&hidClass);
    EXPECT_TRUE(SameClass(hidClass, kHidClass));

    // Asked of something that is no HID device, the attributes call fails
    // cleanly and leaves the record alone.
    auto getAttributes =
        reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(library, "HidD_GetAttributes"));
    // The record starts with marker values. The call on `kInvalidFile` returns 0, and `vendorId`
    // must still be 0x1111, which shows that the failed call wrote nothing into it.
    plat::HidAttributes attributes{sizeof attributes, 0x1111, 0x2222, 0x3333};
    EXPECT_EQ(getAttributes(plat::kInvalidFile, &attributes), 0);
    EXPECT_EQ(attributes.vendorId, 0x1111);
    plat::FreeHidLibrary(library);

    // A library that is not there loads as null.
    EXPECT_EQ(plat::LoadHidLibrary("NO-SUCH-LIBRARY.DLL"), nullptr);
}

// For each interface, a query without a buffer fails but reports `required`, which counts the
// terminator. A buffer one character short fails and leaves every '#' in place. The exact size
// succeeds. Example: if `required` is 60, the 59-character buffer is untouched, and the
// 60-character one gets 59 characters and a NUL.
TEST(Win32Hid, InterfacePathsAreCopiedOnlyIntoBuffersLargeEnough) {
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&kHidClass);
    ASSERT_NE(set, plat::kInvalidDeviceSet);
    std::uint32_t index = 0;
    for (; plat::EnumDeviceInterface(set, &kHidClass, index); ++index) {
        std::uint32_t required = 0;
        EXPECT_FALSE(plat::GetDeviceInterfacePath(set, index, nullptr, 0, &required));
        ASSERT_GT(required, 1u);
        std::string path(required, '#');
        EXPECT_FALSE(plat::GetDeviceInterfacePath(set, index, path.data(), required - 1, &required));
        EXPECT_EQ(path, std::string(required, '#')) << "nothing is copied into a buffer too small";
        ASSERT_TRUE(plat::GetDeviceInterfacePath(set, index, path.data(), required, &required));
        EXPECT_EQ(std::strlen(path.c_str()) + 1, required);
    }
    // `index` is now the first index that the enumeration refused, so a path query there must
    // fail.
    std::uint32_t required = 0;
    char path[260];
    EXPECT_FALSE(plat::GetDeviceInterfacePath(set, index, path, sizeof path, &required)) << "past the last interface";
    plat::CloseDeviceSet(set);

    // A made-up class still opens a set, but one with no interfaces.
    constexpr plat::InterfaceClass kNoClass{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    set = plat::OpenDeviceSet(&kNoClass);
    ASSERT_NE(set, plat::kInvalidDeviceSet);
    EXPECT_FALSE(plat::EnumDeviceInterface(set, &kNoClass, 0));
    plat::CloseDeviceSet(set);
}

// Overlapped reads and writes, polled, waited for and cancelled, on a named
// pipe that OpenDevicePath opens as it opens a device.
class Win32OverlappedIo : public ::testing::Test {
protected:
    // `SetUp` opens a pipe with 4096-byte buffers, and `Win32HeldWrite` calls `Open(0)` instead.
    // The client end is opened through `OpenDevicePath`, as the program opens a device.
    void SetUp() override { Open(4096); }
    void Open(DWORD bufferSize) {
        name_ = "\\\\.\\pipe\\vz-io-test-" + std::to_string(GetCurrentProcessId());
        server_ = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, bufferSize,
                                   bufferSize, 0, nullptr);
        ASSERT_NE(server_, INVALID_HANDLE_VALUE);
        device_ = plat::OpenDevicePath(name_.c_str());
        ASSERT_NE(device_, plat::kInvalidFile);
        // The record's event is manual-reset and starts unsignalled, so waiting on it sees the
        // completion of whatever the record started.
        io_.event = plat::CreateEvent(true, false);
    }
    void TearDown() override {
        plat::CloseDevice(device_);
        CloseHandle(server_);
        plat::CloseEvent(io_.event);
    }

    std::string name_;
    HANDLE server_ = INVALID_HANDLE_VALUE;
    plat::FileHandle device_ = plat::kInvalidFile;
    plat::IoRecord io_{};
};

// With nothing in the pipe, the read starts pending. A non-waiting poll then also reports
// `kErrorIoPending`, and the event stays clear.
TEST_F(Win32OverlappedIo, PendingReadIsPolledThenSignalsItsEventWhenDataComes) {
    std::uint8_t buffer[9] = {};
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartRead(device_, buffer, sizeof buffer, &count, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_FALSE(plat::GetIoResult(device_, &io_, &count, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending) << "a poll of a running read says pending, like its start";
    EXPECT_EQ(plat::WaitForEvents(1, &io_.event, 0), plat::kWaitTimeout);

    // The literal holds 8 characters; the 9 bytes written include its terminating zero, and all 9
    // must reach `buffer`.
    const char report[] = "\x00\x05hello!";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server_, report, 9, &written, nullptr));
    EXPECT_EQ(plat::WaitForEvents(1, &io_.event, 5000), 0u);
    EXPECT_TRUE(plat::GetIoResult(device_, &io_, &count, false));
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(std::memcmp(buffer, report, 9), 0);
}

// The 4096-byte pipe buffer can take the 65 bytes at once, so the write may finish immediately or
// pend. Either way the count is 65, and the other end reads the same 65 bytes.
TEST_F(Win32OverlappedIo, WriteReachesTheOtherEndWithItsByteCount) {
    std::uint8_t report[65];
    for (int i = 0; i < 65; ++i) report[i] = static_cast<std::uint8_t>(i);
    std::uint32_t count = 0;
    bool done = plat::StartWrite(device_, report, sizeof report, &count, &io_);
    if (!done) {
        ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
        ASSERT_TRUE(plat::GetIoResult(device_, &io_, &count, true));
    }
    EXPECT_EQ(count, 65u);
    std::uint8_t received[65] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(server_, received, sizeof received, &read, nullptr));
    EXPECT_EQ(read, 65u);
    EXPECT_EQ(std::memcmp(received, report, 65), 0);
}

// Cancelling a pending read makes the waiting collection fail with `kErrorOperationAborted`.
TEST_F(Win32OverlappedIo, CancelledReadFinishesAsAborted) {
    std::uint8_t buffer[9];
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartRead(device_, buffer, sizeof buffer, &count, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_TRUE(plat::CancelIo(device_));
    EXPECT_FALSE(plat::GetIoResult(device_, &io_, &count, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
}

// A pipe without a buffer holds each write until its other end reads it,
// as a device that does not take a report holds the write.
class Win32HeldWrite : public Win32OverlappedIo {
protected:
    // A pipe made with buffer size 0, which holds each write until the other end reads it.
    void SetUp() override { Open(0); }
};

// A cancel cannot take back a write that has gone through; the waiting
// collection after it tells such a write from one that the cancel ended.
// The report transport goes by this answer before it sends a report again.
TEST_F(Win32HeldWrite, CollectionAfterTheCancelTellsAWriteThatWentThroughFromOneThatDidNot) {
    // First half: the write pends, the other end reads all 65 bytes, and only then comes the
    // cancel. The waiting collection still reports success with 65, so the completion stands.
    std::uint8_t report[65];
    for (int i = 0; i < 65; ++i) report[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartWrite(device_, report, sizeof report, &count, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_FALSE(plat::GetIoResult(device_, &io_, &count, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    std::uint8_t received[65] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(server_, received, sizeof received, &read, nullptr));
    ASSERT_EQ(read, 65u);
    EXPECT_EQ(std::memcmp(received, report, 65), 0);
    EXPECT_TRUE(plat::CancelIo(device_));
    EXPECT_TRUE(plat::GetIoResult(device_, &io_, &count, true)) << "the write went through before the cancel";
    EXPECT_EQ(count, 65u);

    // Second half: the cancel comes before any read. The collection fails as aborted, and
    // `PeekNamedPipe` shows 0 bytes waiting.
    ASSERT_FALSE(plat::StartWrite(device_, report, sizeof report, &count, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_TRUE(plat::CancelIo(device_));
    EXPECT_FALSE(plat::GetIoResult(device_, &io_, &count, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
    DWORD waiting = 1;
    ASSERT_TRUE(PeekNamedPipe(server_, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 0u) << "nothing of the cancelled write went out";
}

// The wait for a write ends on the record's event: at its time-out while
// the other end holds the write, at once when it takes it.
TEST_F(Win32HeldWrite, WaitEndsWhenTheWriteCompletesOrItsTimeRunsOut) {
    // While the write is held, waits of 0 and 20 ms return false. Once the other end reads, the
    // wait without a limit returns true, and a non-waiting collection gives 65.
    std::uint8_t report[65] = {0x00, 0x07, 0x80};
    std::uint32_t count = 0;
    ASSERT_FALSE(plat::StartWrite(device_, report, sizeof report, &count, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_FALSE(plat::WaitForIo(device_, &io_, 0));
    EXPECT_FALSE(plat::WaitForIo(device_, &io_, 20));
    std::uint8_t received[65] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(server_, received, sizeof received, &read, nullptr));
    EXPECT_TRUE(plat::WaitForIo(device_, &io_, plat::kInfinite));
    EXPECT_TRUE(plat::GetIoResult(device_, &io_, &count, false));
    EXPECT_EQ(count, 65u);
}

// The report transport on the real calls: a report that the other end
// never takes is cancelled after its budget, tried once more and cancelled
// again, and nothing of it goes out; one that is taken while the transport
// waits goes out once.
TEST_F(Win32HeldWrite, TransportGivesUpOnAWriteNeverTakenAndSendsATakenOneOnce) {
    // With a budget of 20 ms and no reader, `WriteReport` returns false, and the pipe shows
    // nothing waiting from either cancelled attempt.
    std::uint8_t report[65] = {0x00, 0x07, 0x80};
    std::uint32_t cbWritten = 0;
    EXPECT_FALSE(vz::WriteReport(device_, report, sizeof report, &cbWritten, 20));
    DWORD waiting = 1;
    ASSERT_TRUE(PeekNamedPipe(server_, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 0u) << "nothing of the cancelled writes went out";

    std::uint8_t taken[130] = {};
    DWORD takenCount = 0;
    // The taker blocks in `ReadFile` until the write arrives, so the report is taken while
    // `WriteReport` waits within its 5000 ms budget. Its buffer has room for 130 bytes, and
    // `takenCount` must be exactly the 65 of one report.
    std::thread taker([&] { ReadFile(server_, taken, sizeof taken, &takenCount, nullptr); });
    EXPECT_TRUE(vz::WriteReport(device_, report, sizeof report, &cbWritten, 5000));
    taker.join();
    EXPECT_EQ(cbWritten, 65u);
    ASSERT_EQ(takenCount, 65u) << "one copy of the report";
    EXPECT_EQ(std::memcmp(taken, report, 65), 0);
}

// A missing pipe opens as `kInvalidFile` with `kErrorFileNotFound`. A write started on
// `kInvalidFile` must fail with a reason other than pending, so a caller never waits on a write
// that never began.
TEST(Win32Hid, OpeningAPathThatIsNotThereFailsWithItsReason) {
    EXPECT_EQ(plat::OpenDevicePath("\\\\.\\pipe\\vz-no-such-pipe"), plat::kInvalidFile);
    EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
    std::uint8_t report[65] = {};
    std::uint32_t count = 0;
    plat::IoRecord io{};
    plat::SetLastError(0);
    EXPECT_FALSE(plat::StartWrite(plat::kInvalidFile, report, sizeof report, &count, &io));
    EXPECT_NE(plat::LastError(), plat::kErrorIoPending) << "a write on no device fails at once";
}

}  // namespace
