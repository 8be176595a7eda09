// Whether a person is at the other end of the program's standard streams,
// and how a progress line is shown again in its own place on a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace console {

enum class StdStream { Input, Error };

// On Windows a terminal is a console whose mode can be read: the NUL
// device, a file and a pipe are not, though the C runtime takes NUL (any
// character device) for one. Elsewhere, what isatty says.
bool IsTerminal(StdStream stream);

// Whether the terminal on stderr takes escape sequences. On Windows they
// are turned on for the run where the console allows it (its mode is put
// back at exit); a console that does not take them gets plain text.
bool TerminalTakesEscapes();

// The bytes that show caption over the progress line before it, which
// was shownWidth characters wide: back to the line's start, the caption,
// then the rest of the old line erased (by an escape sequence, or without
// escapes by spaces). *width becomes the caption's width.
std::string RewriteLine(const std::string& caption, std::size_t shownWidth, bool escapes, std::size_t* width);

}  // namespace console
