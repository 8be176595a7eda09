// Files the program writes for the user: made new, never over another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// False after the message on stderr when path exists or cannot be written.
// "-" is stdout.
bool WriteNewOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace cli
