// --all --output PATTERN: one file per device, named from what tells the
// devices apart: {index} (its number in the run, from 1), {serial} and {port}.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cli {

// False with *error set when the pattern names no device's own part (every
// device would write the same file) or holds a {name} that is not one of them.
bool CheckOutputPattern(const std::string& pattern, std::string* error);

struct PatternDevice {
    std::size_t number = 0;  // from 1
    std::string serial;      // "" when it has none
    std::string port;        // "" when not known
};

// The device's file name; nullopt with *refusal set when the pattern asks
// for a part this device does not have. Characters that a file name may not
// hold are written as '_'.
std::optional<std::string> ExpandOutputPattern(const std::string& pattern, const PatternDevice& device,
                                               std::string* refusal);

}  // namespace cli
