// Kernel services on the C++ standard library: threads, events, the lock,
// sleep, the local clock and the files the user reads, for the Linux builds
// and the tests (files saved: new_file.cpp). Paths are bytes here, UTF-8 as
// the system gives them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/posix/sleep_hook.h"

namespace plat {

namespace {

// Each thread keeps its own last error, so a failure on one thread never shows up in another
// thread's LastError; it starts at 0.
thread_local std::uint32_t tlsLastError = 0;

// All events share one mutex and condition, so that a thread can wait for
// any of several events at once.
std::mutex& EventMutex() {
    // A function-local static is built on first use, so the mutex exists whatever order other
    // statics are set up in.
    static std::mutex m;
    return m;
}
std::condition_variable& EventChanged() {
    static std::condition_variable cv;
    return cv;
}

// Atomic so that a test can swap the hook while other threads sleep; null means a real sleep.
std::atomic<SleepHook> sleepHook{nullptr};
std::atomic<std::uint32_t> fastPollingDepth{0};

}  // namespace

// Guarded by EventMutex. A manual-reset event stays signalled after a wait sees it, and any other
// event is cleared by the wait that takes it.
struct Event {
    bool manualReset;
    bool signalled;
};

// Shared by the running thread and its owner: the thread writes done and exitCode under mutex and
// then wakes the waiters on ended.
struct Thread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Stays kStillActive until the procedure returns, so GetThreadExitCode reports that while the
    // thread runs.
    std::uint32_t exitCode = kStillActive;
};

// Recursive, so the thread that holds it may enter again; each EnterLock needs its own LeaveLock.
struct Lock {
    std::recursive_mutex mutex;
};

std::uint32_t LastError() { return tlsLastError; }
void SetLastError(std::uint32_t code) { tlsLastError = code; }

EventHandle CreateEvent(bool manualReset, bool signalled) { return new Event{manualReset, signalled}; }

void SetEvent(EventHandle event) {
    if (!event) return;
    {
        std::lock_guard<std::mutex> hold(EventMutex());
        event->signalled = true;
    }
    // The notify comes after the unlock, so woken waiters do not block on a mutex that is still
    // held; every waiter wakes and checks its own set.
    EventChanged().notify_all();
}

void ResetEvent(EventHandle event) {
    if (!event) return;
    std::lock_guard<std::mutex> hold(EventMutex());
    event->signalled = false;
}

void CloseEvent(EventHandle event) { delete event; }

// Returns the index of the first signalled event in array order, kWaitTimeout, or kWaitFailed for
// an empty or null array. For example, with events {A, B} both signalled it returns 0, and only A
// is cleared if it is auto-reset.
std::uint32_t WaitForEvents(std::uint32_t count, const EventHandle* events, std::uint32_t timeoutMs) {
    if (count == 0 || !events) return kWaitFailed;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!events[i]) return kWaitFailed;
    std::unique_lock<std::mutex> hold(EventMutex());
    std::uint32_t found = kWaitTimeout;
    auto anySignalled = [&] {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (events[i]->signalled) {
                found = i;
                return true;
            }
        }
        return false;
    };
    if (timeoutMs == kInfinite)
        EventChanged().wait(hold, anySignalled);
    else
        EventChanged().wait_for(hold, std::chrono::milliseconds(timeoutMs), anySignalled);
    // An auto-reset event is cleared while the lock is still held, so a second waiter cannot take
    // the same signal.
    if (found != kWaitTimeout && !events[found]->manualReset) events[found]->signalled = false;
    return found;
}

// Returns null when the system cannot start a thread; otherwise the caller owns the record until
// CloseThread.
ThreadHandle StartThread(ThreadProc proc, void* param) {
    auto* t = new Thread;
    try {
        t->thread = std::thread([t, proc, param] {
            std::uint32_t code = proc(param);
            std::lock_guard<std::mutex> hold(t->mutex);
            t->exitCode = code;
            t->done = true;
            t->ended.notify_all();
        });
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

// Returns 0 once the procedure has returned, kWaitTimeout if it has not returned in time, and
// kWaitFailed for a null handle.
std::uint32_t WaitForThread(ThreadHandle thread, std::uint32_t timeoutMs) {
    if (!thread) return kWaitFailed;
    std::unique_lock<std::mutex> hold(thread->mutex);
    auto isDone = [thread] { return thread->done; };
    if (timeoutMs == kInfinite)
        thread->ended.wait(hold, isDone);
    else if (!thread->ended.wait_for(hold, std::chrono::milliseconds(timeoutMs), isDone))
        return kWaitTimeout;
    return 0;
}

bool GetThreadExitCode(ThreadHandle thread, std::uint32_t* exitCode) {
    if (!thread || !exitCode) return false;
    std::lock_guard<std::mutex> hold(thread->mutex);
    *exitCode = thread->exitCode;
    return true;
}

void CloseThread(ThreadHandle thread) {
    if (!thread) return;
    bool done;
    {
        std::lock_guard<std::mutex> hold(thread->mutex);
        done = thread->done;
    }
    if (done) {
        thread->thread.join();
        delete thread;
    } else {
        // The thread goes on alone; its record must outlive it.
        std::thread running = std::move(thread->thread);
        running.detach();
        // The detached thread still writes into the record, so a helper waits for it to finish and
        // only then deletes the record.
        std::thread([thread] {
            WaitForThread(thread, kInfinite);
            delete thread;
        }).detach();
    }
}

LockHandle CreateLock() { return new Lock; }
// No null check here: the handle must come from CreateLock.
void EnterLock(LockHandle lock) { lock->mutex.lock(); }
void LeaveLock(LockHandle lock) { lock->mutex.unlock(); }

void Sleep(std::uint32_t ms) {
    // While a hook is set it replaces the sleep entirely.
    if (SleepHook hook = sleepHook.load()) {
        hook(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sleeps here last what they ask for: there is nothing to ask for, only
// the count for tests to see.
void BeginFastPolling() { ++fastPollingDepth; }
void EndFastPolling() { --fastPollingDepth; }
std::uint32_t FastPollingDepth() { return fastPollingDepth.load(); }

void DescribeFileError(std::uint32_t code, char* text, std::uint32_t size) {
    if (size == 0) return;
    // kErrorFileExists gets the text for EEXIST; any other code is taken as an errno value.
    // snprintf cuts the text to size - 1 bytes.
    const char* words = code == kErrorFileExists ? std::strerror(EEXIST) : std::strerror(static_cast<int>(code));
    std::snprintf(text, size, "%s", words);
}

std::FILE* OpenReadFile(const char* path, ReadMode mode) {
    std::FILE* file = std::fopen(path, mode == ReadMode::Text ? "r" : "rb");
    // errno is kept as this thread's last error, for DescribeFileError.
    if (!file) SetLastError(static_cast<std::uint32_t>(errno));
    return file;
}

LocalTime GetLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from 0, so for example tm_mon 11 becomes month 12.
    return LocalTime{static_cast<std::uint16_t>(parts.tm_year + 1900), static_cast<std::uint16_t>(parts.tm_mon + 1),
                     static_cast<std::uint16_t>(parts.tm_mday), static_cast<std::uint16_t>(parts.tm_hour),
                     static_cast<std::uint16_t>(parts.tm_min), static_cast<std::uint16_t>(parts.tm_sec)};
}

// exchange hands back the previous hook, so a test can put it back afterwards.
SleepHook SetSleepHook(SleepHook hook) { return sleepHook.exchange(hook); }

}  // namespace plat
