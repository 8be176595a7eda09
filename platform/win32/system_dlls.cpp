#include "platform/win32/system_dlls.h"

#include <cstring>

namespace vz_win32 {

namespace {

// Looked up rather than imported: a program that imports it does not start
// at all on a Windows 7 without the update that brought it.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

bool IsPlainFileName(const char* name) { return name && name[0] && !std::strpbrk(name, "\\/:"); }

}  // namespace

bool LoadDllsFromSystemFolderOnly() {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    ::SetDllDirectoryA("");
    return false;
}

HMODULE LoadSystemDll(const char* fileName) {
    // A path would name a DLL somewhere else, whatever the flags say.
    if (!IsPlainFileName(fileName)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE module = ::LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A Windows that does not know the flag: the full path names the same file.
    char path[MAX_PATH];
    UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + std::strlen(fileName) >= MAX_PATH) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[length] = '\\';
    std::strcpy(path + length + 1, fileName);
    return ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace vz_win32
