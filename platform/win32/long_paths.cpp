#include "platform/win32/long_paths.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace win32text {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// GetFullPathNameW says how much room it needs when it has too little; the
// current folder may change in between, so it is asked again.
bool FullPath(const std::wstring& path, std::wstring* full) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return false;
        if (length < buffer.size()) {
            buffer.resize(length);
            *full = std::move(buffer);
            return true;
        }
        buffer.assign(length, L'\0');
    }
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

}  // namespace

bool LongPath(const std::wstring& path, std::wstring* longPath) {
    if (path.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Already as the system takes it: \\?\ as given, devices by their own names.
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) {
        *longPath = path;
        return true;
    }
    std::wstring full;
    if (!FullPath(path, &full)) return false;
    if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
        *longPath = full;  // NUL, CON, COM1 ...
    } else if (StartsWith(full, L"\\\\")) {
        *longPath = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        *longPath = L"\\\\?\\" + full;
    }
    return true;
}

bool LongPathFromUtf8(const char* path, std::wstring* longPath) {
    std::wstring wide;
    return WidePathFromUtf8(path, &wide) && LongPath(wide, longPath);
}

std::wstring FolderOf(const std::wstring& longPath) {
    const std::size_t slash = longPath.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : longPath.substr(0, slash + 1);
}

}  // namespace win32text
