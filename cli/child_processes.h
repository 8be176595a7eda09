// The program run again as child processes, one per device: what one child
// does (or how it ends) never reaches another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cli {

struct ChildResult {
    int exitCode = -1;    // -1: it could not be started or did not exit
    std::string out;      // all it wrote to stdout
    std::string failure;  // why it could not be started, or how it ended
    double seconds = 0;   // from its start to its end
    bool started = false;  // false: its turn came after a stop, and it was left out
};

// Each line a child writes to stderr goes to onLine(its index, the line)
// as it comes, from the thread that reads it: onLine must take care of
// lines from several children at once.
using LineSink = std::function<void(std::size_t child, const std::string& line)>;

struct ChildPacing {
    // At most this many run at once (0: all); the others wait their turn.
    std::size_t atOnce = 0;
    // Called as each child starts, from the thread that starts it.
    std::function<void(std::size_t child)> onStart;
};

// Runs this program with each list of arguments and waits for all of them.
// A child whose turn comes once a stop was asked for is not started.
std::vector<ChildResult> RunSelf(const std::vector<std::vector<std::string>>& arguments, const LineSink& onLine,
                                 const ChildPacing& pacing = {});

// The children speak this run's language (the layer passes it on to them).
// `messagesShown`: their JSON objects' messages are shown to the user, not
// handed on to a program, so they are in that language too; otherwise the
// children's objects are in English, as every JSON object is.
void ShowChildrenMessages(bool messagesShown);

// Set for a child whose JSON messages its parent shows to the user.
constexpr const char* kMessagesShownVariable = "VZ_CHILD_MESSAGES_SHOWN";

// Turns for the children, shared by the threads that start them: at most
// `free` run at once, and they start in their order.
struct ChildTurns {
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t free = 0;
    std::size_t next = 0;  // the child whose turn comes next
};

inline void TakeTurn(ChildTurns& turns, std::size_t child) {
    std::unique_lock hold(turns.mutex);
    turns.freed.wait(hold, [&] { return turns.free > 0 && turns.next == child; });
    --turns.free;
    ++turns.next;
    turns.freed.notify_all();
}

inline void GiveTurn(ChildTurns& turns) {
    {
        std::lock_guard hold(turns.mutex);
        ++turns.free;
    }
    turns.freed.notify_all();
}

}  // namespace cli
