/*
 * Runs one device's reads and writes on a single worker thread that the constructor starts; the
 * start calls only queue an Operation and return its id. The worker takes operations from waiting_
 * in order, drops the lock around each blocking write or read slice, and records the result
 * through finish, which sets a read's event and wakes everyone waiting on changed_. An operation
 * stays in operations_ until collect or discard removes it, so its id still works for wait after
 * it has finished. Every shared field is guarded by mutex_.
 */
#include "platform/hidapi/io_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/hid_backend_support.h"
#include "platform/kernel.h"

namespace vz_hidapi {

// Example: a count of 5 into a length of 4 copies 3 bytes, giving 0,d0,d1,d2; a count of 1 gives
// 0,d0,0,0. Both return 4. A length of 0 writes nothing and returns 0.
std::uint32_t PlaceInputReport(const std::uint8_t* data, std::uint32_t count, std::uint8_t* report,
                               std::uint32_t length) {
    if (length == 0) return 0;
    std::uint32_t copied = std::min(count, length - 1);
    report[0] = 0;
    std::memcpy(report + 1, data, copied);
    std::memset(report + 1 + copied, 0, length - 1 - copied);
    return length;
}

struct IoQueue::Operation {
    bool isRead;
    // cancelFrom compares this thread id to pick which operations to cancel.
    std::thread::id starter;
    std::vector<std::uint8_t> report;  // a write's own copy
    std::uint8_t* destination;         // a read's buffer: written only while the read is unfinished
    std::uint32_t length;
    plat::EventHandle event;
    IoOutcome outcome;
    bool underWay = false;  // its blocking call has begun
};

// worker_ is declared last, so it is built after write_, read_ and readSliceMs_. That order means
// run() never sees them uninitialised.
IoQueue::IoQueue(WriteCall write, ReadCall read, int readSliceMs)
    : write_(std::move(write)), read_(std::move(read)), readSliceMs_(readSliceMs), worker_([this] { run(); }) {}

IoQueue::~IoQueue() { close(); }

// A bad or late operation is finished at once but still gets an id and a map entry, so its failure
// is collected like any other outcome. Ids start at 1.
std::uint64_t IoQueue::enqueue(std::shared_ptr<Operation> op) {
    std::lock_guard hold(mutex_);
    std::uint64_t id = ++lastId_;
    // A read needs one byte for the report id plus at least one data byte.
    bool usable = op->isRead ? op->destination && op->length >= 2 : op->length > 0;
    if (!usable) {
        finish(*op, false, plat::kErrorInvalidParameter, 0);
    } else if (closing_) {
        finish(*op, false, plat::kErrorOperationAborted, 0);
    } else {
        waiting_.push_back(op);
        changed_.notify_all();
    }
    operations_.emplace(id, std::move(op));
    return id;
}

std::uint64_t IoQueue::startWrite(const void* report, std::uint32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(report);
    // A null report becomes an empty copy of length 0, which enqueue then fails as an invalid
    // parameter.
    if (!bytes) length = 0;
    return enqueue(std::make_shared<Operation>(Operation{false, std::this_thread::get_id(),
                                                         std::vector<std::uint8_t>(bytes, bytes + length), nullptr,
                                                         length, nullptr, {}}));
}

std::uint64_t IoQueue::startRead(void* buffer, std::uint32_t length, plat::EventHandle event) {
    return enqueue(std::make_shared<Operation>(
        Operation{true, std::this_thread::get_id(), {}, static_cast<std::uint8_t*>(buffer), length, event, {}}));
}

// Without wait, an unfinished operation comes back with finished false and stays in the map. A
// finished one is erased, so collecting it a second time fails as unknown.
IoOutcome IoQueue::collect(std::uint64_t id, bool wait) {
    std::unique_lock hold(mutex_);
    auto it = operations_.find(id);
    if (it == operations_.end()) return IoOutcome{true, false, plat::kErrorInvalidParameter, 0};
    std::shared_ptr<Operation> op = it->second;
    if (wait) changed_.wait(hold, [&] { return op->outcome.finished; });
    if (op->outcome.finished) operations_.erase(id);
    return op->outcome;
}

// Unlike collect, this leaves a finished operation in the map, so a later collect still gets its
// outcome.
bool IoQueue::wait(std::uint64_t id, std::uint32_t timeoutMs) {
    std::unique_lock hold(mutex_);
    auto it = operations_.find(id);
    if (it == operations_.end()) return false;
    std::shared_ptr<Operation> op = it->second;
    auto finished = [&] { return op->outcome.finished; };
    if (timeoutMs == plat::kInfinite) {
        changed_.wait(hold, finished);
        return true;
    }
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), finished);
}

void IoQueue::discard(std::uint64_t id) {
    std::lock_guard hold(mutex_);
    auto it = operations_.find(id);
    if (it == operations_.end()) return;
    // A write whose call is under way is also marked aborted here. perform then sees it finished
    // and drops the call's result.
    if (!it->second->outcome.finished) finish(*it->second, false, plat::kErrorOperationAborted, 0);
    operations_.erase(it);
}

void IoQueue::cancelFrom(std::thread::id starter) {
    std::lock_guard hold(mutex_);
    for (auto& [id, op] : operations_)
        if (op->starter == starter) cancel(*op);
}

void IoQueue::close() {
    {
        std::lock_guard hold(mutex_);
        if (closing_) return;
        closing_ = true;
        for (auto& [id, op] : operations_) cancel(*op);
        // Queued operations were just finished by cancel; clearing waiting_ keeps the worker from
        // starting any of them.
        waiting_.clear();
        changed_.notify_all();
    }
    // The join happens outside the lock, because the worker needs the lock to return from a
    // blocking call.
    if (worker_.joinable()) worker_.join();
}

// Called with the lock held. The event is set before the lock is left, so a
// caller who sees the outcome may close the event at once.
void IoQueue::finish(Operation& op, bool ok, std::uint32_t error, std::uint32_t transferred) {
    op.outcome = IoOutcome{true, ok, error, transferred};
    if (op.event) plat::SetEvent(op.event);
    changed_.notify_all();
}

// Called with the lock held. A write whose call is under way is left to
// finish with that call's outcome: it may have reached the device already.
void IoQueue::cancel(Operation& op) {
    if (op.outcome.finished || (!op.isRead && op.underWay)) return;
    finish(op, false, plat::kErrorOperationAborted, 0);
}

void IoQueue::run() {
    std::unique_lock hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return closing_ || !waiting_.empty(); });
        if (closing_) return;
        std::shared_ptr<Operation> op = std::move(waiting_.front());
        waiting_.pop_front();
        // cancelFrom finishes an operation without taking it out of waiting_, so it is skipped
        // here.
        if (op->outcome.finished) continue;
        // This is set under the lock before perform, so a cancel from then on leaves a write to
        // its call's outcome.
        op->underWay = true;
        perform(hold, *op);
    }
}

// The blocking calls run without the lock; whatever they bring back is used
// only when the operation is still unfinished afterwards.
void IoQueue::perform(std::unique_lock<std::mutex>& hold, Operation& op) {
    if (!op.isRead) {
        hold.unlock();
        int written = write_(op.report.data(), op.report.size());
        hold.lock();
        if (op.outcome.finished) return;
        if (written < 0)
            finish(op, false, static_cast<std::uint32_t>(-written), 0);
        else
            finish(op, true, 0, static_cast<std::uint32_t>(written));
        return;
    }
    // A report kept from a cancelled read serves this read without any blocking call.
    if (!unclaimed_.empty()) {
        finish(op, true, 0, PlaceInputReport(unclaimed_.data(), static_cast<std::uint32_t>(unclaimed_.size()),
                                             op.destination, op.length));
        unclaimed_.clear();
        return;
    }
    // The read call returns data without the report id, so it gets one byte less than the caller's
    // buffer.
    std::vector<std::uint8_t> input(op.length - 1);
    for (;;) {
        hold.unlock();
        // A count of 0 means the slice ran out with no report. The loop retries, checking for
        // cancel or close between slices.
        int count = read_(input.data(), input.size(), readSliceMs_);
        hold.lock();
        if (op.outcome.finished || closing_) {
            // A report that came in just as its read was cancelled goes to the next read.
            if (count > 0) unclaimed_.assign(input.begin(), input.begin() + count);
            return;
        }
        if (count < 0) {
            finish(op, false, static_cast<std::uint32_t>(-count), 0);
            return;
        }
        if (count > 0) {
            std::uint32_t placed = PlaceInputReport(input.data(), static_cast<std::uint32_t>(count), op.destination,
                                                    op.length);
            finish(op, true, 0, placed);
            return;
        }
    }
}

}  // namespace vz_hidapi
