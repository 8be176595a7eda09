#include "cli/state_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/console/console_format.h"
#include "platform/translation.h"

namespace cli {

// The lock is on a file of its own beside the state ("STATE.lock"), which is
// never removed: removing it would let a third run lock a new file while the
// second still holds the old one. A link there is not followed, and what
// cannot be opened or locked refuses the run, naming the file.
StateLock::StateLock(const std::string& state, int timeoutMs) {
    const std::string path = state + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd_ < 0) {
        problem_ = console::Format(plat::Tr("%s cannot be opened (%s)"), path.c_str(), std::strerror(errno));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem_ = console::Format(plat::Tr("%s cannot be locked (%s)"), path.c_str(), std::strerror(errno));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

StateLock::~StateLock() {
    if (fd_ >= 0) ::close(fd_);  // closing gives the lock back
}

}  // namespace cli
