#include "platform/console/console_output.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <mutex>

namespace console {

namespace {

struct Line {
    std::mutex mutex;
#ifdef _WIN32
    bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    bool terminal = ::isatty(STDERR_FILENO) == 1;
#endif
    bool progressOpen = false;  // a progress line waits for its end on the terminal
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

// Ends an open progress line; expects the mutex held.
void CloseProgress() {
    if (!L().progressOpen) return;
    std::fputc('\n', stderr);
    L().progressOpen = false;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The percentage in a caption such as "Downloading Software... 45%", and
// the caption before it; -1 when it has none.
int Percentage(const std::string& caption, std::string* prefix) {
    std::size_t sign = caption.find('%');
    if (sign == std::string::npos) return -1;
    std::size_t start = sign;
    while (start > 0 && caption[start - 1] >= '0' && caption[start - 1] <= '9') --start;
    if (start == sign) return -1;
    *prefix = caption.substr(0, start);
    return std::stoi(caption.substr(start, sign - start));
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
        std::fprintf(stderr, "\r%s\033[K", caption.c_str());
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
    std::lock_guard hold(L().mutex);
    CloseProgress();
    std::fprintf(stderr, "%s", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    L().lastCaption.clear();
    return answer;
}

ConsoleOutput& Output() {
    static ConsoleOutput output;
    return output;
}

}  // namespace console
