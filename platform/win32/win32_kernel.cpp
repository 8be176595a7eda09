// Kernel services on Windows: events, threads, the lock, sleep, the local
// clock, files the user saves into, and the calling thread's last error.
// Event, thread and file handles are the kernel's own handles. The fine
// timer for polls is in fast_polling.cpp.
#include <windows.h>

#include <cstdio>
// The seam's names, not the headers' A/W switches.
#undef CreateEvent

#include <atomic>
#include <new>

#include "platform/kernel.h"
#include "platform/posix/sleep_hook.h"

namespace plat {

namespace {

static_assert(kWaitTimeout == WAIT_TIMEOUT && kWaitFailed == WAIT_FAILED && kInfinite == INFINITE);
static_assert(kStillActive == STILL_ACTIVE && kErrorFileExists == ERROR_FILE_EXISTS);

HANDLE ToHandle(EventHandle event) { return reinterpret_cast<HANDLE>(event); }
HANDLE ToHandle(ThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }
HANDLE ToHandle(NewFileHandle file) { return reinterpret_cast<HANDLE>(file); }

std::atomic<SleepHook> sleepHook{nullptr};

struct ThreadStart {
    ThreadProc proc;
    void* param;
};

DWORD WINAPI RunThread(LPVOID start) {
    ThreadStart what = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    return what.proc(what.param);
}

}  // namespace

struct Lock {
    CRITICAL_SECTION section;
};

std::uint32_t LastError() { return ::GetLastError(); }
void SetLastError(std::uint32_t code) { ::SetLastError(code); }

EventHandle CreateEvent(bool manualReset, bool signalled) {
    return reinterpret_cast<EventHandle>(::CreateEventA(nullptr, manualReset, signalled, nullptr));
}

void SetEvent(EventHandle event) { ::SetEvent(ToHandle(event)); }
void ResetEvent(EventHandle event) { ::ResetEvent(ToHandle(event)); }

void CloseEvent(EventHandle event) {
    if (event) ::CloseHandle(ToHandle(event));
}

std::uint32_t WaitForEvents(std::uint32_t count, const EventHandle* events, std::uint32_t timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !events) return kWaitFailed;
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!events[i]) return kWaitFailed;
        handles[i] = ToHandle(events[i]);
    }
    DWORD result = ::WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
    if (result < WAIT_OBJECT_0 + count) return result - WAIT_OBJECT_0;
    return result == WAIT_TIMEOUT ? kWaitTimeout : kWaitFailed;
}

ThreadHandle StartThread(ThreadProc proc, void* param) {
    auto* start = new (std::nothrow) ThreadStart{proc, param};
    if (!start) return nullptr;
    HANDLE thread = ::CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (!thread) delete start;
    return reinterpret_cast<ThreadHandle>(thread);
}

std::uint32_t WaitForThread(ThreadHandle thread, std::uint32_t timeoutMs) {
    if (!thread) return kWaitFailed;
    DWORD result = ::WaitForSingleObject(ToHandle(thread), timeoutMs);
    if (result == WAIT_OBJECT_0) return 0;
    return result == WAIT_TIMEOUT ? kWaitTimeout : kWaitFailed;
}

bool GetThreadExitCode(ThreadHandle thread, std::uint32_t* exitCode) {
    if (!thread || !exitCode) return false;
    DWORD code = 0;
    if (!::GetExitCodeThread(ToHandle(thread), &code)) return false;
    *exitCode = code;
    return true;
}

void CloseThread(ThreadHandle thread) {
    if (thread) ::CloseHandle(ToHandle(thread));
}

// Created once per use and kept for the life of the process, as the
// system expects of its locks.
LockHandle CreateLock() {
    auto* lock = new Lock;
    ::InitializeCriticalSection(&lock->section);
    return lock;
}
void EnterLock(LockHandle lock) { ::EnterCriticalSection(&lock->section); }
void LeaveLock(LockHandle lock) { ::LeaveCriticalSection(&lock->section); }

void Sleep(std::uint32_t ms) {
    if (SleepHook hook = sleepHook.load()) {
        hook(ms);
        return;
    }
    ::Sleep(ms);
}

SleepHook SetSleepHook(SleepHook hook) { return sleepHook.exchange(hook); }

void DescribeFileError(std::uint32_t code, char* text, std::uint32_t size) {
    if (size == 0) return;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                    size, nullptr);
    if (length == 0) {
        std::snprintf(text, size, "Error %lu", static_cast<unsigned long>(code));
        return;
    }
    // The system's text ends in a line end, and often a full stop before it.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        text[--length] = '\0';
}

NewFileHandle CreateNewFile(const char* path) {
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Some file systems answer "already exists" rather than "file exists".
        if (::GetLastError() == ERROR_ALREADY_EXISTS) ::SetLastError(ERROR_FILE_EXISTS);
        return nullptr;
    }
    return reinterpret_cast<NewFileHandle>(file);
}

bool WriteNewFile(NewFileHandle file, const void* data, std::uint32_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(ToHandle(file), bytes, size, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool CloseNewFile(NewFileHandle file) {
    // A write that the cache took but the disk refused shows up here.
    bool flushed = ::FlushFileBuffers(ToHandle(file)) != 0;
    bool closed = ::CloseHandle(ToHandle(file)) != 0;
    return flushed && closed;
}

LocalTime GetLocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace plat
