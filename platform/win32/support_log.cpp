// The support log on Windows, in the user's local application data.
#include "platform/support_log.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/environment.h"
#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace plat {

struct SupportLog {
    HANDLE file;
};

namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// %LOCALAPPDATA% is there for every signed-in user; the folders below it
// are made where missing and take its rights, which are the user's alone.
bool LogFolder(std::wstring* folder) {
    const std::wstring base = win32env::Variable(L"LOCALAPPDATA");
    std::wstring longBase;
    if (base.empty() || !win32text::LongPath(base, &longBase) || !IsFolder(longBase)) return false;
    if (longBase.back() != L'\\') longBase += L'\\';
    std::wstring path = longBase;
    for (const wchar_t* part : {L"vuzuzod-toolbox", L"logs"}) {
        path += part;
        if (!IsFolder(path) && !::CreateDirectoryW(path.c_str(), nullptr) && !IsFolder(path)) return false;
        path += L'\\';
    }
    *folder = path;
    return true;
}

// Names sort as the runs came: local time to the millisecond, the process,
// and a count for runs of one process within one millisecond.
std::wstring RunFileName(const std::wstring& programName) {
    static std::atomic<unsigned> runs{0};
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t stamp[96];
    std::swprintf(stamp, sizeof stamp / sizeof stamp[0], L"_%04u-%02u-%02u_%02u-%02u-%02u.%03u_%lu-%u.log",
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                  static_cast<unsigned long>(::GetCurrentProcessId()), runs++);
    return programName + stamp;
}

// The program's logs beyond the newest keepRuns go; one that another run
// still has open stays until that run ends.
void RemoveOldRuns(const std::wstring& folder, const std::wstring& programName, int keepRuns) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + programName + L"_*.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> runs;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) runs.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    if (static_cast<int>(runs.size()) <= keepRuns) return;
    std::sort(runs.begin(), runs.end());
    const std::size_t drop = runs.size() - static_cast<std::size_t>(keepRuns);
    for (std::size_t i = 0; i < drop; ++i) ::DeleteFileW((folder + runs[i]).c_str());
}

}  // namespace

SupportLogHandle OpenSupportLog(const char* programName, int keepRuns) {
    if (!programName || !*programName || keepRuns < 1) return nullptr;
    std::wstring folder;
    if (!LogFolder(&folder)) return nullptr;
    const std::wstring name = win32text::WideFromUtf8(programName);
    // Never over a file there; others may read it, and a later run may
    // remove it while this one still writes.
    HANDLE file = ::CreateFileW((folder + RunFileName(name)).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    RemoveOldRuns(folder, name, keepRuns);
    return new SupportLog{file};
}

bool AppendSupportLog(SupportLogHandle log, const char* text, std::uint32_t length) {
    if (!log || log->file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return ::WriteFile(log->file, text, length, &written, nullptr) && written == length;
}

void CloseSupportLog(SupportLogHandle log) {
    if (!log) return;
    if (log->file != INVALID_HANDLE_VALUE) ::CloseHandle(log->file);
    delete log;
}

// GetVersionEx answers what the program's manifest names, not what runs:
// the kernel's own record is asked. Under Wine its version is added.
void DescribeSystem(char* text, std::uint32_t size) {
    if (!text || size == 0) return;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersionFn = const char*(__cdecl*)();
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (!getVersion || getVersion(&version) != 0) {
        std::snprintf(text, size, "Windows");
        return;
    }
    auto wine = ntdll ? reinterpret_cast<WineVersionFn>(
                            reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")))
                      : nullptr;
    std::snprintf(text, size, "Windows %lu.%lu build %lu%s%s%s", version.dwMajorVersion, version.dwMinorVersion,
                  version.dwBuildNumber, wine ? " (Wine " : "", wine ? wine() : "", wine ? ")" : "");
}

}  // namespace plat
