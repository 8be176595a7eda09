// Paths of any length. Windows keeps the old limit of 260 units for a path
// unless it is given in its full form behind \\?\ (\\?\UNC\ for a share),
// which also turns off the system's own clean-up of the path (. and ..,
// forward slashes, trailing dots and spaces): so the path is first made
// full and clean by GetFullPathNameW, then marked.
#pragma once

#include <string>

namespace win32text {

// The full path of path (relative to the current folder, with / or \) in
// its long form: \\?\C:\... or \\?\UNC\server\share\.... A path already in
// that form, and a device's (\\.\COM1, NUL), are kept as they are. False,
// with the thread's last error set, when there is no such path.
bool LongPath(const std::wstring& path, std::wstring* longPath);

// The same from a UTF-8 path, as WidePathFromUtf8 takes it.
bool LongPathFromUtf8(const char* path, std::wstring* longPath);

// The folder of a long path, with its last separator: where a file that is
// to take the path's name is written first.
std::wstring FolderOf(const std::wstring& longPath);

}  // namespace win32text
