/*
 * Formats a printf-style string into a std::string of exactly the needed length. A first vsnprintf
 * with a null buffer measures the text, and a second writes it through a copy of the arguments,
 * since the first pass uses them up.
 */
#include "platform/console/console_format.h"

#include <cstdarg>
#include <cstdio>

namespace console {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (size >= 0) {
        // One more byte for the terminator vsnprintf writes, removed again after: 1234 with "%d"
        // measures 4, writes into 5, ends as 4.
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(size));
    } else {
        // A C library that does not count what it would write: a buffer
        // that grows until the text fits.
        bool fits = false;
        // Doubling from 256 to 1 MiB makes at most 13 tries, each with its own copy of the
        // arguments.
        for (std::size_t room = 256; !fits && room <= (1u << 20); room *= 2) {
            text.assign(room, '\0');
            va_list attempt;
            va_copy(attempt, again);
            size = std::vsnprintf(text.data(), room, format, attempt);
            va_end(attempt);
            fits = size >= 0 && static_cast<std::size_t>(size) < room;
            if (fits) text.resize(static_cast<std::size_t>(size));
        }
        // Text that does not fit in 1 MiB comes back empty.
        if (!fits) text.clear();
    }
    va_end(again);
    return text;
}

}  // namespace console
