// Files the program writes for the user: made new, never over another
// unless the user asked to replace it (--force).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// False after the message on stderr when path exists (and replace is not
// given) or cannot be written. "-" is stdout.
bool WriteNewOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace);

// The refusal of a file to save that is there, and how to replace it.
std::string ExistsText(const std::string& path, const char* notDone);

}  // namespace cli
