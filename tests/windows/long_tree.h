// Removes a folder and all in it by the long form of its path: the C++
// library's walk through folders reads paths past 260 units wrong (and
// its remove_all then never ends).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/long_paths.h"

namespace vztest {

inline void RemoveLongTree(const std::wstring& path) {
    std::wstring folder;
    if (!win32text::LongPath(path, &folder)) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveLongTree(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace vztest
