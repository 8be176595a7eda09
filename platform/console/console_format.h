// Lines made from a printf format, as long as they need to be: a format in
// the owner's language may make a line far longer than the English one.
#pragma once

#include <string>

namespace console {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace console
