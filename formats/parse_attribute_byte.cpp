/*
 * Reads one attribute byte: blanks trimmed at both ends, then decimal digits that must fill all
 * the rest; on failure the value is left unchanged.
 */
#include <charconv>

#include "formats/format_support.h"

namespace vz {

bool ParseAttributeByte(std::string_view text, std::uint8_t* value) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    unsigned int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Empty, signed, partly numeric or over 255 all fail: "256", "-1" and "12a" each return false.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number > 255) return false;
    *value = static_cast<std::uint8_t>(number);
    return true;
}

}  // namespace vz
