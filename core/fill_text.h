// A text made from a printf-style format, as long as it needs to be: the
// translated formats of the shown texts run longer than the English.
#pragma once

#include <cstdio>
#include <string>

namespace vz {

// Checked as printf checks its format; MinGW's printf is the C99 one.
#if defined(__MINGW32__)
__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string FillText(const char* format, ...);

}  // namespace vz
