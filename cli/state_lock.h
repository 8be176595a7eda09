// One run at a time on a simulated device's state file: the lock is held
// for the whole run, so that two runs never read the same state and save
// over each other's work.
#pragma once

#include <string>

namespace cli {

class StateLock {
public:
    // Waits up to timeoutMs for another run to end; held() says whether it got it.
    StateLock(const std::string& state, int timeoutMs);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return held_; }
    // When the lock file itself is the trouble (it cannot be opened or
    // locked): its name and why, for the message. Empty otherwise.
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;           // the lock file on Linux
    void* handle_ = nullptr;  // and on Windows
    bool held_ = false;
    std::string problem_;
};

}  // namespace cli
