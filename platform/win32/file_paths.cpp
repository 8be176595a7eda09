// The tools' own files on Windows, by the long form of their paths.
#include "platform/file_paths.h"

#include <windows.h>

#include "platform/win32/long_paths.h"

namespace plat {

std::filesystem::path OpenablePath(const std::string& path) {
    std::wstring longPath;
    // A path that cannot be made full is opened as it is, to fail with its own reason.
    if (!win32text::LongPathFromUtf8(path.c_str(), &longPath))
        return std::filesystem::path(std::u8string(path.begin(), path.end()));
    return std::filesystem::path(longPath);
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
