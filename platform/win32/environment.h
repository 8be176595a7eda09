// The process's environment in the W calls' UTF-16.
#pragma once

#include <string>

namespace win32env {

// A variable of the environment, however long; empty when it is not set.
std::wstring Variable(const wchar_t* name);

}  // namespace win32env
