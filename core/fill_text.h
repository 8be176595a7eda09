// A text made from a printf-style format, as long as it needs to be: the
// translated formats of the shown texts run longer than the English.
#pragma once

#include <string>

namespace vz {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string FillText(const char* format, ...);

}  // namespace vz
