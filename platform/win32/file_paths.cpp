// The tools' own files on Windows, by the long form of their paths.
#include "platform/file_paths.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/win32/environment.h"
#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace plat {

std::filesystem::path OpenablePath(const std::string& path) {
    std::wstring longPath;
    // A path that cannot be made full is opened as it is, to fail with its own reason.
    if (!win32text::LongPathFromUtf8(path.c_str(), &longPath))
        return std::filesystem::path(std::u8string(path.begin(), path.end()));
    return std::filesystem::path(longPath);
}


// GetTempPathW gives no folder longer than 260 units (nor does the C++
// library, which asks it): a longer one that the user set in TMP or TEMP,
// as it would be taken, is read from there.
std::string TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length > 0 && length <= MAX_PATH) return win32text::Utf8FromWide(folder, static_cast<int>(length));
    const DWORD failure = length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
        const std::wstring set = win32env::Variable(name);
        if (!set.empty()) return win32text::Utf8FromWide(set.c_str());
    }
    ::SetLastError(failure);
    return std::string();
}

std::FILE* OpenNewFile(const std::string& path) {
    std::wstring longPath;
    if (!win32text::LongPathFromUtf8(path.c_str(), &longPath)) return nullptr;
    HANDLE handle = ::CreateFileW(longPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        ::_close(fd);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return file;
}

bool PathExists(const std::string& path) {
    std::wstring longPath;
    return win32text::LongPathFromUtf8(path.c_str(), &longPath) &&
           ::GetFileAttributesW(longPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const std::string& path) {
    std::wstring longPath;
    return win32text::LongPathFromUtf8(path.c_str(), &longPath) && ::CreateDirectoryW(longPath.c_str(), nullptr);
}

bool RemoveFile(const std::string& path) {
    std::wstring longPath;
    return win32text::LongPathFromUtf8(path.c_str(), &longPath) && ::DeleteFileW(longPath.c_str());
}

bool RemoveFolder(const std::string& path) {
    std::wstring longPath;
    return win32text::LongPathFromUtf8(path.c_str(), &longPath) && ::RemoveDirectoryW(longPath.c_str());
}

bool RenameOver(const std::string& from, const std::string& to) {
    std::wstring longFrom, longTo;
    return win32text::LongPathFromUtf8(from.c_str(), &longFrom) && win32text::LongPathFromUtf8(to.c_str(), &longTo) &&
           ::MoveFileExW(longFrom.c_str(), longTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace plat
