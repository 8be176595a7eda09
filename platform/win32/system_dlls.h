// DLLs from the system's own folder only. Windows looks for a DLL named
// without a path in the program's folder first, and the program is often
// run from a folder of downloads, where anyone may have left a DLL of the
// same name.
#pragma once

#include <windows.h>

namespace vz_win32 {

// Every later load of a DLL named without a path searches the system
// folder only. Called first thing in every program; false when this
// Windows cannot restrict the search (the current folder is then at least
// left out of it).
bool LoadDllsFromSystemFolderOnly();

// The DLL of that file name from the system folder, never from another
// one; null, with the last error set, when it is not there.
HMODULE LoadSystemDll(const char* fileName);

}  // namespace vz_win32
