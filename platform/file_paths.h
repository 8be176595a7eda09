// Files that the tools make and read beside the system's own jobs (state
// files, traces, the copies of stdin and stdout), by UTF-8 paths of any
// length. Implemented by platform/posix and platform/win32.
//
// On Windows a path longer than 260 units opens only in its long form
// (\\?\...), and the C runtime behind std::filesystem is not to be trusted
// with it (its stat refuses a ? in a path as a wildcard; its walk through a
// folder has room for 260 units): so the libraries are given OpenablePath
// only to open a file, and everything else goes through here.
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

// Each of these is false, with LastError() telling why, when it failed.
// A new folder, only its maker's where the system has owners; false also
// when it is there already.
bool MakeFolder(const std::string& path);
// A file, or an empty folder.
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// Renames from over to, replacing to if it is there: for a file of the
// tools' own that is to be replaced whole.
bool RenameOver(const std::string& from, const std::string& to);

}  // namespace plat
