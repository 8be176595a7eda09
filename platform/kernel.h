// Kernel services: threads, events, the lock, sleep, the local clock, the
// user's files and the calling thread's last error. Implemented by
// platform/posix and platform/win32.
//
// Paths are UTF-8, whatever the system's own code page.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/types.h"

namespace plat {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kStillActive = 259;

// Outcome of a wait: the index of the object that ended it, or one of these.
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

// The calling thread's last error, as the failing call left it.
std::uint32_t LastError();
void SetLastError(std::uint32_t code);

EventHandle CreateEvent(bool manualReset, bool signalled);
void SetEvent(EventHandle event);
void ResetEvent(EventHandle event);
void CloseEvent(EventHandle event);
// Waits until one of the events is signalled (the lowest index wins) or the
// time runs out. Auto-reset events are reset by a wait that they end.
std::uint32_t WaitForEvents(std::uint32_t count, const EventHandle* events, std::uint32_t timeoutMs);

using ThreadProc = std::uint32_t (*)(void* param);
// Starts a thread at once; null when none could be created.
ThreadHandle StartThread(ThreadProc proc, void* param);
// 0 when the thread has ended, kWaitTimeout or kWaitFailed otherwise.
std::uint32_t WaitForThread(ThreadHandle thread, std::uint32_t timeoutMs);
// kStillActive while the thread runs, else what its procedure returned.
bool GetThreadExitCode(ThreadHandle thread, std::uint32_t* exitCode);
// Releases the handle; a thread that still runs goes on running.
void CloseThread(ThreadHandle thread);

// A process-wide lock that the thread holding it may enter again.
LockHandle CreateLock();
void EnterLock(LockHandle lock);
void LeaveLock(LockHandle lock);

// A lock shared by every program of this computer, named by any text (for
// example a device's path): held from TakeMachineLock until ReleaseMachineLock
// or the end of the process. A program takes a name once at a time: a
// second take on the same thread may succeed on Windows.
struct MachineLock;
using MachineLockHandle = MachineLock*;
enum class MachineLockResult {
    Taken,        // *lock holds it
    Busy,         // another holder has it
    Refused,      // something of its name is there that this program may not
                  // take (another user's, or no lock at all), or the lock
                  // cannot be made so that every user meets it: it may be held
    Unavailable,  // the lock cannot be made here; LastError() tells why
};
// On Refused, refusal (when given) gets the name under which the system
// keeps the lock and why it cannot be taken, cut to refusalSize bytes with
// its terminating zero; otherwise it is left empty.
MachineLockResult TakeMachineLock(const char* name, MachineLockHandle* lock, char* refusal = nullptr,
                                  std::uint32_t refusalSize = 0);
// Null does nothing. Called on the thread that took it.
void ReleaseMachineLock(MachineLockHandle lock);

void Sleep(std::uint32_t ms);

// Report writes are polled with 1 ms sleeps. Where a sleep lasts a whole
// timer tick unless the process asks for a finer timer (Windows), Begin
// asks for it and End gives it back: asked for while the program is idle,
// it would cost power for nothing. Calls nest, from any thread; the last
// End gives it back.
void BeginFastPolling();
void EndFastPolling();

// Files the user chose to read. Null when the file cannot be opened;
// LastError() then says why.
enum class ReadMode {
    Text,  // line ends as the C library reads text
    Bytes, // every byte as it is stored
};
std::FILE* OpenReadFile(const char* path, ReadMode mode);

// Files the user chose to save into.
struct NewFile;
using NewFileHandle = NewFile*;
constexpr std::uint32_t kErrorFileExists = 80;
enum class NewFileMode {
    // A file that must not exist yet; never put over one that appeared meanwhile.
    NeverReplace,
    // The user confirmed replacing a file there: it stays whole until the
    // new one, whole, is renamed over it in one step.
    Replace,
};
// What is written goes to a temporary file beside it, which CloseNewFile
// puts in place only when everything was written and kept; otherwise the
// temporary file is removed and no part of the file is ever left.
// Null when the file exists and mode is NeverReplace (LastError() ==
// kErrorFileExists), or when it cannot be created.
NewFileHandle CreateNewFile(const char* path, NewFileMode mode = NewFileMode::NeverReplace);
// True when all size bytes were written.
bool WriteNewFile(NewFileHandle file, const void* data, std::uint32_t size);
// False, with LastError() telling why, when the file could not be kept
// whole; also after a failed WriteNewFile.
bool CloseNewFile(NewFileHandle file);
// Removes what was written and keeps nothing; the file there, if any, is untouched.
void DiscardNewFile(NewFileHandle file);
// Whether a file could be saved at path now (its folder there and writable,
// the name free unless mode is Replace), tried by making and removing a
// temporary file beside it; LastError() tells why not.
bool CanCreateNewFile(const char* path, NewFileMode mode);
// The system's own words for why a file call failed with code (a
// LastError() value), without a line end, cut to fit size.
void DescribeFileError(std::uint32_t code, char* text, std::uint32_t size);

struct LocalTime {
    std::uint16_t year, month, day, hour, minute, second;
};
LocalTime GetLocalTime();

}  // namespace plat
