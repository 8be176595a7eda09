// One open device's overlapped report I/O. Its operations run one at a time
// on the queue's own thread, through the blocking calls it is given, while
// the threads that started them poll, wait for or cancel them.
//
// A cancelled or closed read reports failure at once, even when its
// blocking call is still under way: it works on the operation's own
// buffer, so a call that comes back late touches nothing of the caller's,
// and an input report so caught is kept for the next read. Reads are made
// in short slices so that cancel and close are noticed between them.
//
// A write works on its own copy of the report. Cancelled or closed before
// the queue's thread has begun it, it is dropped and fails with error 995.
// Once its blocking call is under way it cannot be taken back, for the
// report may already be on its way to the device: it then ends with that
// call's own outcome, which the kernel gives within its write time-out.
// Whoever waits for it so learns whether the report went out, and does not
// send it a second time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/types.h"

namespace vz_hidapi {

struct IoOutcome {
    bool finished = false;  // false while the operation is still under way
    bool ok = false;
    std::uint32_t error = 0;
    std::uint32_t transferred = 0;
};

// Input reports come without their report id from a device that does not
// number its reports: the caller's report gets id 0 in its first byte and
// the data after it, cut or padded with zeros to the report's length.
// Returns the bytes placed, which is always length.
std::uint32_t PlaceInputReport(const std::uint8_t* data, std::uint32_t count, std::uint8_t* report,
                               std::uint32_t length);

class IoQueue {
public:
    // Sends one output report, report id byte first. Returns the bytes
    // written, or minus the error code to report.
    using WriteCall = std::function<int(const std::uint8_t* report, std::size_t length)>;
    // Waits up to timeoutMs for one input report and stores its data (no
    // report id). Returns its length, 0 when none came, or minus the error code.
    using ReadCall = std::function<int(std::uint8_t* data, std::size_t length, int timeoutMs)>;

    IoQueue(WriteCall write, ReadCall read, int readSliceMs = 50);
    ~IoQueue();
    IoQueue(const IoQueue&) = delete;
    IoQueue& operator=(const IoQueue&) = delete;

    // Each returns the new operation's id, never 0. A read needs room for
    // the report id and at least one byte; its event, when given, is set
    // when it finishes, fails or is cancelled.
    std::uint64_t startWrite(const void* report, std::uint32_t length);
    std::uint64_t startRead(void* buffer, std::uint32_t length, plat::EventHandle event);

    // The operation's outcome; with wait, only once it has finished. A
    // finished operation is forgotten once its outcome has been given.
    // An unknown id gives a failure with error 87.
    IoOutcome collect(std::uint64_t id, bool wait);
    // Waits up to timeoutMs (kInfinite: for ever) for the operation to
    // finish, without collecting it: true once it has, false when the time
    // ran out first. An unknown id gives false at once.
    bool wait(std::uint64_t id, std::uint32_t timeoutMs);
    // Forgets an operation whose outcome nobody will collect; a read still
    // under way is cancelled first, and whatever a write brings back is dropped.
    void discard(std::uint64_t id);
    // Cancels the unfinished operations that the given thread started, as
    // the comment at the top says.
    void cancelFrom(std::thread::id starter);
    // Cancels every unfinished operation, as the comment at the top says,
    // and ends the thread once a blocking call under way has come back.
    void close();

private:
    struct Operation;

    void run();
    void perform(std::unique_lock<std::mutex>& hold, Operation& op);
    void finish(Operation& op, bool ok, std::uint32_t error, std::uint32_t transferred);
    void cancel(Operation& op);
    std::uint64_t enqueue(std::shared_ptr<Operation> op);

    WriteCall write_;
    ReadCall read_;
    int readSliceMs_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::shared_ptr<Operation>> operations_;  // not yet collected
    std::deque<std::shared_ptr<Operation>> waiting_;                  // not yet performed
    std::vector<std::uint8_t> unclaimed_;  // an input report that the read it came for no longer wanted
    std::uint64_t lastId_ = 0;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace vz_hidapi
