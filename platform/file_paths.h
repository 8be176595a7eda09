// Files that the tools make and read beside the system's own jobs (state
// files, traces, the copies of stdin and stdout), by UTF-8 paths of any
// length. Implemented by platform/posix and platform/win32.
//
// On Windows a path longer than 260 units opens only in its long form
// (\\?\...), and not every call of the C and C++ libraries takes that form
// (their status calls read the ? as a wildcard): so the libraries are given
// OpenablePath only to open a file, and everything else goes through here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace plat {

// The path to hand to fopen, _wopen or a file stream to open the file.
std::filesystem::path OpenablePath(const std::string& path);

// True when there is something under the path (a file, a folder, a link).
bool PathExists(const std::string& path);

// A new file to write bytes to, never one that is there (nor one a link
// points to); null when there is one (LastError() == kErrorFileExists) or
// it cannot be made.
std::FILE* OpenNewFile(const std::string& path);

// The user's folder for temporary files; empty, with LastError() telling
// why, when there is none.
std::string TemporaryFolder();

// Each is false, with LastError() telling why, when it failed.
// A new folder; false when it is there already or cannot be made.
bool MakeFolder(const std::string& path);
// A file, or an empty folder; false when it could not be removed.
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// Renames from over to, replacing to if it is there: for a file of the
// tools' own that is to be replaced whole.
bool RenameOver(const std::string& from, const std::string& to);

}  // namespace plat
