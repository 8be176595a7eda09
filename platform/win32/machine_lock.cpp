// Machine-wide locks as named mutexes. A mutex is owned by the thread that
// took it and is given up by the system when its process ends, however it
// ends. Device paths differ only in case for the same device here, so the
// name is made from the lower-cased path.
//
// The mutex lives in the Global\ name space, so that programs of every
// session (another user, a service, an elevated copy of this program) meet
// on the same one. Its access list lets every one of them wait on it and give
// it back, and nothing more. When the name is there but cannot be opened
// (another maker's access list, another kind of object under that name) the
// lock may be held: that is a refusal, never a reason to lock something else
// (a Local\ mutex would keep only this session's programs apart).
#include "platform/win32/machine_lock.h"

#include <windows.h>
#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string>

#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/win32/wide_text.h"

namespace plat {

namespace win32lock {

// Every signed-in user and the system may wait on the mutex
// (SYNCHRONIZE) and release it (MUTEX_MODIFY_STATE); no one else gets any
// right, so no other user can change the list or the mutex. The label lets
// a program of low integrity level take it too. The maker's own handle has
// every right, as a new object's maker always does.
const wchar_t kMutexAccess[] = L"D:(A;;0x00100001;;;AU)(A;;0x00100001;;;SY)S:(ML;;NW;;;LW)";

std::wstring MutexName(const char* name) {
    std::wstring wide = win32text::WideFromUtf8(name);
    std::uint64_t hash = 14695981039346656037ull;
    std::wstring plain;
    for (wchar_t c : wide) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
        bool keep = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
        if (plain.size() < 48) plain += keep ? c : L'_';
    }
    wchar_t tail[24];
    std::swprintf(tail, 24, L"-%016llx", static_cast<unsigned long long>(hash));
    return L"Global\\vuzuzod-toolbox-" + plain + tail;
}

}  // namespace win32lock

namespace {

// What could not be done with the mutex, in the owner's language: one
// whole sentence for each reason the system gives, the mutex's name and
// the error's number in it.
struct RefusalTexts {
    const char* accessDenied;
    const char* nameTaken;
    const char* other;
};

constexpr RefusalTexts kCannotBeOpened{
    N_("%s cannot be opened (error %lu: access denied)"),
    N_("%s cannot be opened (error %lu: the name is taken by another kind of object)"),
    N_("%s cannot be opened (error %lu)")};
constexpr RefusalTexts kCannotBeWaitedOn{
    N_("%s cannot be waited on (error %lu: access denied)"),
    N_("%s cannot be waited on (error %lu: the name is taken by another kind of object)"),
    N_("%s cannot be waited on (error %lu)")};

MachineLockResult Refuse(const std::wstring& mutexName, const RefusalTexts& texts, DWORD error, char* refusal,
                         std::uint32_t refusalSize) {
    SetLastError(error);
    if (refusal && refusalSize) {
        const char* format = error == ERROR_ACCESS_DENIED    ? texts.accessDenied
                             : error == ERROR_INVALID_HANDLE ? texts.nameTaken
                                                             : texts.other;
        std::snprintf(refusal, refusalSize, plat::Tr(format), win32text::Utf8FromWide(mutexName.c_str()).c_str(),
                      static_cast<unsigned long>(error));
    }
    return MachineLockResult::Refused;
}

// The mutex of that name, made with the access list above when it is not
// there yet; null with the error when it cannot be made or opened.
HANDLE OpenOrMakeMutex(const std::wstring& mutexName, DWORD* error) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(win32lock::kMutexAccess, SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        *error = ::GetLastError();
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE mutex = ::CreateMutexW(&attributes, FALSE, mutexName.c_str());
    *error = mutex ? 0 : ::GetLastError();
    ::LocalFree(descriptor);
    // Made by another user: waiting on it and giving it back is all it takes.
    if (!mutex && *error == ERROR_ACCESS_DENIED) {
        mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str());
        *error = mutex ? 0 : ::GetLastError();
    }
    return mutex;
}

}  // namespace

struct MachineLock {
    HANDLE mutex;
};

MachineLockResult TakeMachineLock(const char* name, MachineLockHandle* lock, char* refusal,
                                  std::uint32_t refusalSize) {
    *lock = nullptr;
    if (refusal && refusalSize) refusal[0] = '\0';
    const std::wstring mutexName = win32lock::MutexName(name);
    DWORD error = 0;
    HANDLE mutex = OpenOrMakeMutex(mutexName, &error);
    if (!mutex) return Refuse(mutexName, kCannotBeOpened, error, refusal, refusalSize);
    DWORD waited = ::WaitForSingleObject(mutex, 0);
    // Abandoned: its holder ended without giving it back, and its job with it.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        *lock = new MachineLock{mutex};
        return MachineLockResult::Taken;
    }
    error = ::GetLastError();
    ::CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) return MachineLockResult::Busy;
    return Refuse(mutexName, kCannotBeWaitedOn, error, refusal, refusalSize);
}

void ReleaseMachineLock(MachineLockHandle lock) {
    if (!lock) return;
    ::ReleaseMutex(lock->mutex);
    ::CloseHandle(lock->mutex);
    delete lock;
}

}  // namespace plat
