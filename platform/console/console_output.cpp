#include "platform/console/console_output.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/console/console_terminal.h"

namespace console {

namespace {

struct Line {
    std::mutex mutex;
    bool terminal = IsTerminal(StdStream::Error);
    // Never into a file or a pipe, nor to a console that would show them raw.
    bool escapes = terminal && TerminalTakesEscapes();
    bool progressOpen = false;  // a progress line waits for its end on the terminal
    std::size_t progressWidth = 0;  // of the progress line shown last
    bool quiet = false;
    std::string lastCaption;
    std::string lastLine;
    std::string lastPrefix;  // a percentage caption without its number
    int lastStep = -1;
};

Line& L() {
    static Line line;
    return line;
}

std::atomic<bool> g_asking{false};
// Set once the run is stopping: no question waits for an answer from then on.
std::atomic<bool> g_cancelled{false};

#ifndef _WIN32
// Wakes a question that waits for the terminal: a byte written here ends it.
int* WakePipe() {
    static int ends[2] = {-1, -1};
    static std::once_flag made;
    std::call_once(made, [] {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
    });
    return ends;
}

// One line from stdin, read a byte at a time so that nothing after it is
// taken; false when the question was cancelled or stdin ended first.
bool ReadAnswer(std::string* answer) {
    const int wake = WakePipe()[0];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, wake >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (wake >= 0 && fds[1].revents != 0) return false;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !answer->empty();
        if (c == '\n') return true;
        *answer += c;
    }
}
#else
bool ReadAnswer(std::string* answer) { return static_cast<bool>(std::getline(std::cin, *answer)); }
#endif

// Ends an open progress line; expects the mutex held.
void CloseProgress() {
    if (!L().progressOpen) return;
    std::fputc('\n', stderr);
    L().progressOpen = false;
    L().progressWidth = 0;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The percentage in a caption such as "Downloading Software... 45%", and
// the caption before it; -1 when it has none. Some languages put a space
// (a plain one, a no-break one or a narrow one) between number and sign.
int Percentage(const std::string& caption, std::string* prefix) {
    std::size_t sign = caption.find('%');
    if (sign == std::string::npos) return -1;
    std::size_t end = sign;
    if (end >= 1 && caption[end - 1] == ' ')
        end -= 1;
    else if (end >= 2 && caption.compare(end - 2, 2, "\xC2\xA0") == 0)
        end -= 2;
    else if (end >= 3 && caption.compare(end - 3, 3, "\xE2\x80\xAF") == 0)
        end -= 3;
    std::size_t start = end;
    while (start > 0 && caption[start - 1] >= '0' && caption[start - 1] <= '9') --start;
    if (start == end || end - start > 3) return -1;
    *prefix = caption.substr(0, start);
    return std::stoi(caption.substr(start, end - start));
}

// On a terminal a caption with a percentage gets a bar after its number:
// "Downloading System Data... 45% [#########...........] (about 3 s left)".
std::string WithBar(const std::string& caption, const std::string& prefix, int percent) {
    if (percent < 0) return caption;
    constexpr int kWidth = 20;
    const int filled = std::min(percent, 100) * kWidth / 100;
    const std::size_t sign = caption.find('%', prefix.size());
    std::string bar = " [" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kWidth - filled), '.') + "]";
    return caption.substr(0, sign + 1) + bar + caption.substr(sign + 1);
}

}  // namespace

void ConsoleOutput::line(const std::string& text) {
    if (L().quiet) return;
    errorLine(text);
}

void ConsoleOutput::setQuiet(bool quiet) {
    std::lock_guard hold(L().mutex);
    L().quiet = quiet;
}

std::string ConsoleOutput::lastLine() {
    std::lock_guard hold(L().mutex);
    return L().lastLine;
}

void ConsoleOutput::errorLine(const std::string& text) {
    std::lock_guard hold(L().mutex);
    L().lastLine = text;
    CloseProgress();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    L().lastCaption.clear();
}

void ConsoleOutput::progress(const std::string& raw) {
    std::string caption = TrimRight(raw);
    std::lock_guard hold(L().mutex);
    if (L().quiet || caption.empty() || caption == L().lastCaption) return;
    L().lastCaption = caption;
    L().lastLine = caption;
    std::string prefix;
    int percent = Percentage(caption, &prefix);
    if (L().terminal) {
        std::fputs(RewriteLine(WithBar(caption, prefix, percent), L().progressWidth, L().escapes, &L().progressWidth).c_str(), stderr);
        L().progressOpen = true;
        // A caption without a percentage closes a stage ("Finished !").
        if (percent < 0) CloseProgress();
    } else if (percent < 0) {
        std::fprintf(stderr, "%s\n", caption.c_str());
        L().lastPrefix.clear();
        L().lastStep = -1;
    } else {
        if (prefix != L().lastPrefix) {
            L().lastPrefix = prefix;
            L().lastStep = -1;
        }
        if (percent / 10 > L().lastStep) {
            L().lastStep = percent / 10;
            std::fprintf(stderr, "%s\n", caption.c_str());
        }
    }
    std::fflush(stderr);
}

std::string ConsoleOutput::ask(const std::string& question) {
    // Marked before the question shows, and the cancel checked after: a stop
    // that comes while it is being written either sees the question open and
    // wakes it, or has already cancelled it. Either way the read never waits.
    g_asking = true;
    {
        std::lock_guard hold(L().mutex);
        CloseProgress();
        std::fprintf(stderr, "%s", question.c_str());
        if (g_cancelled) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    // Unlocked while the user thinks: a line from another thread (a stop
    // asked for meanwhile) must not wait for the answer.
    std::string answer;
    if (g_cancelled || !ReadAnswer(&answer)) answer.clear();
    g_asking = false;
    std::lock_guard hold(L().mutex);
    L().lastCaption.clear();
    return answer;
}

bool ConsoleOutput::asking() const { return g_asking; }

void ConsoleOutput::cancelQuestion() {
    g_cancelled = true;
#ifndef _WIN32
    // Answered as an empty line would be: not confirmed.
    if (WakePipe()[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(WakePipe()[1], &byte, 1);
    }
#endif
}

ConsoleOutput& Output() {
    static ConsoleOutput output;
    return output;
}

}  // namespace console
