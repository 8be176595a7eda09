/*
 * Windows form of StateLock: it opens or creates STATE.lock with read and write shared, then
 * retries an exclusive whole-file lock every 20 ms until timeoutMs runs out; handle_ keeps the
 * open file so the destructor's close gives the lock back.
 */
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli/state_lock.h"
#include "platform/win32/long_paths.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"

namespace cli {

// As on Linux: a lock file of its own beside the state ("STATE.lock"),
// never removed, locked whole; closing the handle gives the lock back.
StateLock::StateLock(const std::string& state, int timeoutMs) {
    std::wstring path;
    if (!win32text::LongPathFromUtf8((state + ".lock").c_str(), &path)) return;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const unsigned long error = ::GetLastError();
        problem_ = console::Format(plat::Tr("%s cannot be opened (error %lu)"), (state + ".lock").c_str(), error);
        return;
    }
    handle_ = file;
    // With timeoutMs 0, as for doctor's probe, the loop tries once and returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        OVERLAPPED whole{};
        // The zeroed OVERLAPPED puts the range at offset 0, and MAXDWORD for both length halves
        // covers the whole file.
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            held_ = true;
            return;
        }
        // Only a lock that another handle holds is waited out; any other error returns at once,
        // unheld.
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

StateLock::~StateLock() {
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace cli
