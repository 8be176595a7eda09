#include "platform/console/console_terminal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace console {

namespace {

// Characters, not bytes: the bytes that continue a UTF-8 sequence take no column.
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

#ifdef _WIN32
HANDLE StdHandle(StdStream stream) {
    return ::GetStdHandle(stream == StdStream::Input ? STD_INPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console keeps its mode after the program: the one it had is put back
// at exit, for whatever runs next in it.
struct EscapesOnStderr {
    HANDLE console = StdHandle(StdStream::Error);
    DWORD before = 0;
    bool on = false;
    EscapesOnStderr() {
        if (!::GetConsoleMode(console, &before)) return;
        on = (before & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
             ::SetConsoleMode(console, before | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    ~EscapesOnStderr() {
        if (on) ::SetConsoleMode(console, before);
    }
    EscapesOnStderr(const EscapesOnStderr&) = delete;
    EscapesOnStderr& operator=(const EscapesOnStderr&) = delete;
};
#endif

}  // namespace

bool IsTerminal(StdStream stream) {
#ifdef _WIN32
    DWORD mode = 0;
    return ::GetConsoleMode(StdHandle(stream), &mode) != 0;
#else
    return ::isatty(stream == StdStream::Input ? STDIN_FILENO : STDERR_FILENO) == 1;
#endif
}

bool TerminalTakesEscapes() {
#ifdef _WIN32
    static const EscapesOnStderr escapes;
    return escapes.on;
#else
    return IsTerminal(StdStream::Error);
#endif
}

std::string RewriteLine(const std::string& caption, std::size_t shownWidth, bool escapes, std::size_t* width) {
    *width = Width(caption);
    std::string line = "\r" + caption;
    if (escapes)
        line += "\033[K";
    else if (shownWidth > *width)
        line.append(shownWidth - *width, ' ');
    return line;
}

}  // namespace console
