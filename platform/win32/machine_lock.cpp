// Machine-wide locks as named mutexes. A mutex is owned by the thread that
// took it and is given up by the system when its process ends, however it
// ends. Device paths differ only in case for the same device here, so the
// name is made from the lower-cased path.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string>

#include "platform/kernel.h"
#include "platform/win32/wide_text.h"

namespace plat {

namespace {

std::wstring MutexNameOf(const char* name, const wchar_t* space) {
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
    return std::wstring(space) + L"vuzuzod-toolbox-" + plain + tail;
}

}  // namespace

struct MachineLock {
    HANDLE mutex;
};

MachineLockResult TakeMachineLock(const char* name, MachineLockHandle* lock) {
    *lock = nullptr;
    // Global: a program of another session (a service, another user) that
    // has the device counts too. Where that name space is closed to this
    // program, the session's own still keeps its programs apart.
    const std::wstring global = MutexNameOf(name, L"Global\\");
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, global.c_str());
    // Made by another user: waiting on it and giving it back is all it takes.
    if (!mutex && ::GetLastError() == ERROR_ACCESS_DENIED)
        mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, global.c_str());
    if (!mutex) mutex = ::CreateMutexW(nullptr, FALSE, MutexNameOf(name, L"Local\\").c_str());
    if (!mutex) {
        SetLastError(::GetLastError());
        return MachineLockResult::Unavailable;
    }
    DWORD waited = ::WaitForSingleObject(mutex, 0);
    // Abandoned: its holder ended without giving it back, and its job with it.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        *lock = new MachineLock{mutex};
        return MachineLockResult::Taken;
    }
    ::CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) return MachineLockResult::Busy;
    SetLastError(::GetLastError());
    return MachineLockResult::Unavailable;
}

void ReleaseMachineLock(MachineLockHandle lock) {
    if (!lock) return;
    ::ReleaseMutex(lock->mutex);
    ::CloseHandle(lock->mutex);
    delete lock;
}

}  // namespace plat
