/*
 * Runs this program again as child processes on Windows, one runner thread per child, each waiting
 * its turn in the shared ChildTurns before it starts its child. RunSelf creates one inheritable
 * manual-reset event, puts its handle value in VZ_STOP_EVENT for the children, and sets it from a
 * stop hook. Each runner calls RunOne, which starts the child through Start with only NUL, the two
 * pipe write ends and that event inherited, then reads stdout whole and stderr line by line on a
 * second thread, and waits for the exit code. The event, its variable and the hook are taken down
 * only after every runner has joined.
 */
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "cli/child_processes.h"
#include "cli/stop_requests.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"
#include "platform/win32/wide_text.h"

namespace cli {

namespace {

// 32768 wide characters covers the longest path Windows allows. GetModuleFileNameW returns the
// count it wrote, so the resize drops the unused tail; on failure it returns 0 and the path comes
// back empty.
std::wstring SelfPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

// One argument as the child's C runtime splits its command line again:
// quoted, with backslashes doubled before a quote.
std::wstring Quoted(const std::wstring& argument) {
    // Backslashes are counted, not copied at once, because how many to write depends on what
    // follows them.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n+1, so the child reads n backslashes and
        // a literal quote: a\"b is written as "a\\\"b". Anywhere else the run is kept as it was.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The loop ends when ReadFile fails or returns no bytes, which happens once every write end is
// closed. It closes the handle it was given, so callers must not close it again.
void ReadAll(HANDLE pipe, const std::function<void(const char*, std::size_t)>& take) {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) take(buffer, n);
    ::CloseHandle(pipe);
}

// A null process marks a start that failed.
struct Child {
    HANDLE process = nullptr;
    HANDLE out = nullptr, err = nullptr;
};

// Starts the child with stdin from NUL and its stdout and stderr into pipes
// of ours; only those handles are inherited.
Child Start(const std::wstring& self, const std::vector<std::string>& arguments, HANDLE stopEvent,
            std::string* failure) {
    Child child;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    // Both pipes are made inheritable; the read ends are then made non-inheritable, so the child
    // holds only the write ends.
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        *failure = plat::Tr("no pipe");
        return child;
    }
    if (!::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        ::CloseHandle(outRead), ::CloseHandle(outWrite);
        *failure = plat::Tr("no pipe");
        return child;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    std::wstring line = Quoted(self);
    for (const std::string& a : arguments) line += L" " + Quoted(win32text::WideFromUtf8(a.c_str()));

    // The child has no console of its own, so no Ctrl-C or close event
    // reaches it: the stop comes through this event, named in its
    // environment, and the two-Ctrl-C rule holds once, in the parent.
    HANDLE handles[] = {nul, outWrite, errWrite, stopEvent};
    // The event is last in the array, so when stopEvent is null the list stops at three handles
    // and leaves it out.
    const SIZE_T handleBytes = sizeof(HANDLE) * (stopEvent ? 4 : 3);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The first InitializeProcThreadAttributeList call, with no list, only reports the size
    // needed; the second builds the list in this storage.
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, handleBytes, nullptr,
                                nullptr);
    // With the handle list attribute, CreateProcessW inherits only the listed handles even though
    // bInheritHandles is TRUE. Another runner's pipe ends, made at the same time, therefore cannot
    // leak into this child and keep that runner's reads open.
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = outWrite;
    startup.StartupInfo.hStdError = errWrite;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                         EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                         &startup.StartupInfo, &info);
    // GetLastError is read straight after CreateProcessW, before the closing calls below can
    // change it. Closing the parent's write ends leaves the child as their only holder, so the
    // reads end when it exits.
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    ::CloseHandle(outWrite), ::CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!started) {
        ::CloseHandle(outRead), ::CloseHandle(errRead);
        *failure = console::Format(plat::Tr("cannot start (error %lu)"), static_cast<unsigned long>(error));
        return child;
    }
    ::CloseHandle(info.hThread);
    child.process = info.hProcess;
    child.out = outRead;
    child.err = errRead;
    return child;
}

}  // namespace

namespace {

// Starts one child, hands on its lines, and waits for its end.
void RunOne(const std::wstring& self, const std::vector<std::string>& arguments, HANDLE stopEvent,
            const std::function<void(const std::string&)>& onLine, ChildResult* result) {
    // started is set before Start, so a child that could not be started reports started true,
    // exitCode -1 and the reason in failure.
    const auto began = std::chrono::steady_clock::now();
    result->started = true;
    Child child = Start(self, arguments, stopEvent, &result->failure);
    if (!child.process) return;
    // stderr is drained on its own thread while this thread drains stdout. Reading one pipe to its
    // end before the other could stall a child that fills the pipe nobody is reading.
    std::thread lines([pipe = child.err, &onLine] {
        std::string pending;
        ReadAll(pipe, [&](const char* p, std::size_t n) {
            pending.append(p, n);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                // The carriage return of a CRLF line end is dropped.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                onLine(line);
                pending.erase(0, end + 1);
            }
        });
        // A last line with no newline is still handed on.
        if (!pending.empty()) onLine(pending);
    });
    ReadAll(child.out, [result](const char* p, std::size_t n) { result->out.append(p, n); });
    lines.join();
    ::WaitForSingleObject(child.process, INFINITE);
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    DWORD code = 0;
    // If GetExitCodeProcess fails, exitCode keeps its -1.
    if (::GetExitCodeProcess(child.process, &code)) result->exitCode = static_cast<int>(code);
    ::CloseHandle(child.process);
}

}  // namespace

// A null value deletes the variable. CreateProcessW is given no environment block, so children
// inherit this process's environment, this variable included.
void ShowChildrenMessages(bool messagesShown) {
    ::SetEnvironmentVariableW(win32text::WideFromUtf8(kMessagesShownVariable).c_str(), messagesShown ? L"1" : nullptr);
}

std::vector<ChildResult> RunSelf(const std::vector<std::vector<std::string>>& arguments, const LineSink& onLine,
                                 const ChildPacing& pacing) {
    const std::wstring self = SelfPath();
    std::vector<ChildResult> results(arguments.size());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Manual reset (TRUE), so once set it stays set, and every child sees it, including those
    // started later. It is created unset and inheritable.
    HANDLE stopEvent = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
    ::SetEnvironmentVariableW(L"VZ_STOP_EVENT",
                              std::to_wstring(reinterpret_cast<std::uintptr_t>(stopEvent)).c_str());
    // The child's handle has the same value as the parent's, which is why the number in
    // VZ_STOP_EVENT works for it.
    const int stopHook = AddStopHook([stopEvent] { ::SetEvent(stopEvent); });
    ChildTurns turns;
    // atOnce 0 means no limit: with five argument lists, free starts at 5 and no runner waits.
    turns.free = pacing.atOnce ? pacing.atOnce : arguments.size();
    std::vector<std::thread> runners;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        runners.emplace_back([&, i] {
            TakeTurn(turns, i);
            // A stop asked for while it waited: the device is left untouched.
            if (IsStopRequested()) {
                // started stays false and exitCode -1 for a child that was left out.
                results[i].failure = plat::Tr("not started: the run was stopped");
            } else {
                if (pacing.onStart) pacing.onStart(i);
                RunOne(self, arguments[i], stopEvent, [i, &onLine](const std::string& line) { onLine(i, line); },
                       &results[i]);
            }
            // The turn is given back on both branches, so a skipped child does not hold up the
            // runners behind it.
            GiveTurn(turns);
        });
    }
    for (std::thread& runner : runners) runner.join();
    // The hook is removed only after all runners have joined, so a stop during any child still
    // sets the event.
    RemoveStopHook(stopHook);
    ::SetEnvironmentVariableW(L"VZ_STOP_EVENT", nullptr);
    ::CloseHandle(stopEvent);
    return results;
}

}  // namespace cli
