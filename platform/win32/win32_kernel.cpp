// Kernel services on Windows: events, threads, the lock, sleep, the local
// clock, the user's files, and the calling thread's last error. Event,
// thread and file handles are the kernel's own handles; paths are opened by
// their UTF-16 names in their long form, so that no length stops them. The
// fine timer for polls is in fast_polling.cpp.
#include <windows.h>

#include <cstdio>
#include <cwchar>
// The seam's names, not the headers' A/W switches.
#undef CreateEvent

#include <atomic>
#include <new>
#include <string>

#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/posix/sleep_hook.h"
#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace plat {

namespace {

static_assert(kWaitTimeout == WAIT_TIMEOUT && kWaitFailed == WAIT_FAILED && kInfinite == INFINITE);
static_assert(kStillActive == STILL_ACTIVE && kErrorFileExists == ERROR_FILE_EXISTS);

HANDLE ToHandle(EventHandle event) { return reinterpret_cast<HANDLE>(event); }
HANDLE ToHandle(ThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }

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

// In the user's language, which the code page need not be able to spell.
void DescribeFileError(std::uint32_t code, char* text, std::uint32_t size) {
    if (size == 0) return;
    wchar_t words[512];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, words,
                                    sizeof words / sizeof words[0], nullptr);
    // The system's text ends in a line end, and often a full stop before it.
    while (length > 0 && (words[length - 1] == L'\r' || words[length - 1] == L'\n' || words[length - 1] == L' ' ||
                          words[length - 1] == L'.'))
        --length;
    if (length == 0) {
        std::snprintf(text, size, plat::Tr("Error %lu"), static_cast<unsigned long>(code));
        return;
    }
    win32text::CopyUtf8(win32text::Utf8FromWide(words, static_cast<int>(length)), text, size);
}

// As the C library opens for reading: others may read and write the file meanwhile.
std::FILE* OpenReadFile(const char* path, ReadMode mode) {
    std::wstring widePath;
    if (!win32text::LongPathFromUtf8(path, &widePath)) return nullptr;
    ::SetLastError(ERROR_SUCCESS);
    std::FILE* file = ::_wfopen(widePath.c_str(), mode == ReadMode::Text ? L"r" : L"rb");
    // The C library keeps the system's error; one of its own leaves none.
    if (!file && ::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_OPEN_FAILED);
    return file;
}

// What is written goes to a temporary file beside the target, moved into
// place only when whole. Its name is short and its own, not the target's
// with more after it: a target's name may already be as long as a name can be.
struct NewFile {
    HANDLE handle;
    std::wstring path, temporary;
    DWORD failure;  // the first write's error; the file is then not kept
    NewFileMode mode;
};

NewFileHandle CreateNewFile(const char* path, NewFileMode mode) {
    std::wstring widePath;
    if (!win32text::LongPathFromUtf8(path, &widePath)) return nullptr;
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && mode == NewFileMode::NeverReplace) {
        ::SetLastError(ERROR_FILE_EXISTS);
        return nullptr;
    }
    // Only a file is replaced: a folder keeps its name.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::wstring folder = win32text::FolderOf(widePath);
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    const unsigned long seed = ::GetCurrentProcessId() * 2654435761u ^ static_cast<unsigned long>(counter.QuadPart);
    for (unsigned long attempt = 0; attempt < 16; ++attempt) {
        wchar_t name[40];
        std::swprintf(name, sizeof name / sizeof name[0], L"vuzuzod-%08lx.partial",
                      (seed + attempt * 2246822519u) & 0xFFFFFFFFu);
        std::wstring temporary = folder + name;
        HANDLE file =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return new NewFile{file, widePath, temporary, 0, mode};
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    }
    // Not "exists already": that would be said of the file asked for.
    ::SetLastError(ERROR_CANNOT_MAKE);
    return nullptr;
}

bool WriteNewFile(NewFileHandle file, const void* data, std::uint32_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(file->handle, bytes, size, &written, nullptr) || written == 0) {
            const DWORD error = written == 0 && ::GetLastError() == 0 ? ERROR_WRITE_FAULT : ::GetLastError();
            if (!file->failure) file->failure = error ? error : ERROR_WRITE_FAULT;
            ::SetLastError(file->failure);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool CloseNewFile(NewFileHandle file) {
    DWORD error = file->failure;
    // A write that the cache took but the disk refused shows up here.
    if (!::FlushFileBuffers(file->handle) && !error) error = ::GetLastError();
    if (!::CloseHandle(file->handle) && !error) error = ::GetLastError();
    // Without MOVEFILE_REPLACE_EXISTING the move never goes over a file.
    // With it (the user confirmed replacing), NTFS swaps the name over in
    // one step; FAT and exFAT do it in more than one write, and a stick
    // pulled in between may lose the name, while the new file stays whole
    // under its temporary name until the move is done.
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (file->mode == NewFileMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!error && !::MoveFileExW(file->temporary.c_str(), file->path.c_str(), flags))
        error = ::GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : ::GetLastError();
    if (error) ::DeleteFileW(file->temporary.c_str());
    delete file;
    if (error) ::SetLastError(error);
    return error == 0;
}

void DiscardNewFile(NewFileHandle file) {
    ::CloseHandle(file->handle);
    ::DeleteFileW(file->temporary.c_str());
    delete file;
}

bool CanCreateNewFile(const char* path, NewFileMode mode) {
    NewFileHandle file = CreateNewFile(path, mode);
    if (!file) return false;
    DiscardNewFile(file);
    return true;
}

LocalTime GetLocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace plat
