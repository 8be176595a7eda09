// The machine-wide lock's named mutex under Wine: the access list it is made
// with, and what another maker's object under its name does to a job.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#undef CreateEvent

#include <string>

#include "platform/kernel.h"
#include "platform/win32/machine_lock.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr DWORD kWaitAndRelease = SYNCHRONIZE | MUTEX_MODIFY_STATE;

struct LocalMemory {
    void* p = nullptr;
    ~LocalMemory() { ::LocalFree(p); }
};

// Every user and the system may wait on the mutex and give it back; no ACE
// grants anyone anything more, and a low integrity level may use it.
TEST(Win32MachineLock, EveryAuthenticatedUserMayWaitOnTheMutexAndReleaseIt) {
    const char* name = "device \\\\?\\hid#vid_0483&pid_0000#access#{guid}";
    plat::MachineLockHandle lock = nullptr;
    ASSERT_EQ(plat::TakeMachineLock(name, &lock), plat::MachineLockResult::Taken);
    HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, plat::win32lock::MutexName(name).c_str());
    ASSERT_NE(mutex, nullptr) << ::GetLastError();

    PACL dacl = nullptr, sacl = nullptr;
    LocalMemory descriptor;
    ASSERT_EQ(::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, &sacl, &descriptor.p),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null access list would let anyone do anything";

    BYTE authenticated[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE], low[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof authenticated;
    ASSERT_TRUE(::CreateWellKnownSid(WinAuthenticatedUserSid, nullptr, authenticated, &size));
    size = sizeof system;
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
    size = sizeof low;
    ASSERT_TRUE(::CreateWellKnownSid(WinLowLabelSid, nullptr, low, &size));

    bool authenticatedMay = false, systemMay = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << "ACE " << i;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        EXPECT_EQ(ace->Mask, kWaitAndRelease) << "ACE " << i;
        PSID who = &ace->SidStart;
        authenticatedMay |= ::EqualSid(who, authenticated) && (ace->Mask & kWaitAndRelease) == kWaitAndRelease;
        systemMay |= ::EqualSid(who, system) && (ace->Mask & kWaitAndRelease) == kWaitAndRelease;
    }
    EXPECT_TRUE(authenticatedMay);
    EXPECT_TRUE(systemMay);

    bool lowLabel = false;
    for (DWORD i = 0; sacl && i < sacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(::GetAce(sacl, i, reinterpret_cast<void**>(&header)));
        if (header->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
        lowLabel |= ::EqualSid(&reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(header)->SidStart, low);
    }
    EXPECT_TRUE(lowLabel) << "no low integrity label";

    ::CloseHandle(mutex);
    plat::ReleaseMachineLock(lock);
}

// What another maker left under the lock's name: a mutex this program may
// only wait on and release is the lock; anything it may not open, or that
// is no mutex, may be held by a job, so it is refused and named, and no
// other (session-local) mutex is taken in its place.
TEST(Win32MachineLock, AnotherMakersObjectUnderTheNameIsTheLockOrARefusal) {
    const struct {
        const char* what;
        const wchar_t* access;  // the maker's access list
        bool isEvent;
        plat::MachineLockResult expected;
    } cases[] = {
        {"a mutex anyone may wait on and release", L"D:(A;;0x00100001;;;WD)", false, plat::MachineLockResult::Taken},
        {"a mutex no one else may open", L"D:", false, plat::MachineLockResult::Refused},
        {"an event", L"D:(A;;GA;;;WD)", true, plat::MachineLockResult::Refused},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.what);
        const std::string name = std::string("device planted ") + planted.what;
        const std::wstring mutexName = plat::win32lock::MutexName(name.c_str());
        LocalMemory descriptor;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(planted.access, SDDL_REVISION_1,
                                                                           &descriptor.p, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.p, FALSE};
        HANDLE object = planted.isEvent ? ::CreateEventW(&attributes, TRUE, FALSE, mutexName.c_str())
                                        : ::CreateMutexW(&attributes, FALSE, mutexName.c_str());
        ASSERT_NE(object, nullptr) << ::GetLastError();

        plat::MachineLockHandle lock = nullptr;
        char refusal[512] = "x";
        EXPECT_EQ(plat::TakeMachineLock(name.c_str(), &lock, refusal, sizeof refusal), planted.expected);
        if (planted.expected == plat::MachineLockResult::Refused) {
            EXPECT_EQ(lock, nullptr);
            EXPECT_EQ(std::string(refusal).rfind(win32text::Utf8FromWide(mutexName.c_str()) + " ", 0), 0u)
                << refusal;
        } else {
            EXPECT_NE(lock, nullptr);
            EXPECT_STREQ(refusal, "");
        }
        plat::ReleaseMachineLock(lock);
        ::CloseHandle(object);
    }
}

}  // namespace
