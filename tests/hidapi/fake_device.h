// Blocking report calls for the hidapi backend's tests, standing in for a device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/hidapi/io_queue.h"

namespace vz_hidapi {

using Bytes = std::vector<std::uint8_t>;

// Blocking calls standing in for a device: writes that finish at once,
// after a delay, or only once released, and that the device takes or the
// kernel fails; reads answered from a queue of input reports, or failing.
class FakeDevice {
public:
    enum class Writes { AtOnce, Delayed, Held };

    void setWrites(Writes mode) { std::lock_guard hold(mutex_); writes_ = mode; }
    // Writes that end from now on fail with this error and leave nothing
    // with the device; 0: the device takes them.
    void failWrites(int error) { std::lock_guard hold(mutex_); writeError_ = error; }
    // The next write call blocks this long, whatever setWrites says, then
    // the device takes the report or, with an error, the call fails with it.
    // The calls after it go by setWrites and failWrites again.
    void delayNextWrite(std::chrono::milliseconds delay, int error = 0) {
        std::lock_guard hold(mutex_);
        nextDelay_ = delay;
        nextError_ = error;
    }
    void release() { std::lock_guard hold(mutex_); released_ = true; changed_.notify_all(); }
    void sendInput(Bytes report) { std::lock_guard hold(mutex_); inputs_.push_back(std::move(report)); changed_.notify_all(); }
    void failReads(int error) { std::lock_guard hold(mutex_); readError_ = error; changed_.notify_all(); }

    std::vector<Bytes> written() { std::lock_guard hold(mutex_); return written_; }
    int writeStarts() { std::lock_guard hold(mutex_); return writeStarts_; }
    void waitForWriteStarts(int count) {
        std::unique_lock hold(mutex_);
        ASSERT_TRUE(changed_.wait_for(hold, std::chrono::seconds(5), [&] { return writeStarts_ >= count; }));
    }
    void waitForReadSlices(int count) {
        std::unique_lock hold(mutex_);
        ASSERT_TRUE(changed_.wait_for(hold, std::chrono::seconds(5), [&] { return readSlices_ >= count; }));
    }

    IoQueue::WriteCall writeCall() {
        return [this](const std::uint8_t* report, std::size_t length) {
            std::unique_lock hold(mutex_);
            ++writeStarts_;
            changed_.notify_all();
            if (nextDelay_) {
                std::chrono::milliseconds delay = *nextDelay_;
                int error = nextError_;
                nextDelay_.reset();
                changed_.wait_for(hold, delay, [] { return false; });
                if (error) return -error;
            } else {
                if (writes_ == Writes::Held) changed_.wait(hold, [&] { return released_; });
                if (writes_ == Writes::Delayed)
                    changed_.wait_for(hold, std::chrono::milliseconds(100), [] { return false; });
                if (writeError_) return -writeError_;
            }
            written_.emplace_back(report, report + length);
            return static_cast<int>(length);
        };
    }
    IoQueue::ReadCall readCall() {
        return [this](std::uint8_t* data, std::size_t length, int timeoutMs) {
            std::unique_lock hold(mutex_);
            ++readSlices_;
            changed_.notify_all();
            if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [&] { return readError_ != 0 || !inputs_.empty(); }))
                return 0;
            if (readError_) return -readError_;
            Bytes report = std::move(inputs_.front());
            inputs_.pop_front();
            std::size_t count = std::min(length, report.size());
            std::copy_n(report.begin(), count, data);
            return static_cast<int>(count);
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Writes writes_ = Writes::AtOnce;
    int writeError_ = 0;
    std::optional<std::chrono::milliseconds> nextDelay_;
    int nextError_ = 0;
    bool released_ = false;
    int writeStarts_ = 0;
    int readSlices_ = 0;
    int readError_ = 0;
    std::vector<Bytes> written_;
    std::deque<Bytes> inputs_;
};

}  // namespace vz_hidapi
