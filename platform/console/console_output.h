// The lines the console backend writes to stderr, from any thread: plain
// lines, the progress line and questions on the terminal.
#pragma once

#include <string>

namespace console {

class ConsoleOutput {
public:
    // A line of its own; ends a progress line first.
    void line(const std::string& text);
    // A line that tells of a failure: written also when quiet.
    void errorLine(const std::string& text);
    // Quiet: only failures are written.
    void setQuiet(bool quiet);
    // The last line written, progress included.
    std::string lastLine();
    // A status caption. On a terminal each one replaces the last in place;
    // otherwise a caption with a percentage is written at each 10% step,
    // any other caption once.
    void progress(const std::string& caption);
    // Writes the question and reads one line of the answer from stdin.
    std::string ask(const std::string& question);
    // A question waits for its answer.
    bool asking() const;
    // The run is stopping: ends the open question, if any, as if the answer
    // were empty, and answers every later one so at once (on Windows the
    // console's Ctrl-C ends an open read itself).
    void cancelQuestion();
};

ConsoleOutput& Output();

}  // namespace console
