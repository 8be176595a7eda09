// How the machine-wide locks of platform/kernel.h are made on Windows.
#pragma once

#include <string>

namespace plat::win32lock {

// The name of the named mutex that is the lock of that name.
std::wstring MutexName(const char* name);
// Who may do what with it, as a security descriptor string.
extern const wchar_t kMutexAccess[];

}  // namespace plat::win32lock
