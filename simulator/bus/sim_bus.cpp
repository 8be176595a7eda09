/*
 * Simulates the platform's HID I/O against VUZUZOD models. Handles are opened on plugged
 * interfaces, overlapped reads and writes are kept as Operations keyed by id, and the caller's
 * IoRecord holds the operation id or the collected result. All state lives in Bus::Impl under a
 * single mutex. Every completed operation goes through finish, which notifies `changed`, the
 * condition every waiting call sleeps on. A frame-clock thread completes frame-timed writes at
 * each frame's end. Device-change notices are counted in an Announce declared before the lock, so
 * they are sent after the lock is released. Bus is the singleton that tests use to plug, unplug,
 * set failures and read counters.
 */
#include "simulator/bus/sim_bus.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/hid_backend_support.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "simulator/bus/precise_sleep.h"
#include "simulator/bus/sim_bus_impl.h"

namespace sim {

namespace {

// Every input report is this size: reads copy exactly this many bytes and reject any shorter
// buffer.
constexpr std::uint32_t kInputReportSize = 9;

using RecordState = Bus::Impl::RecordState;

// The record's opaque bytes hold a whole RecordState, copied in and out by memcpy: the operation
// id, the handle, the collected flag, ok, the error and the transferred count.
RecordState LoadRecord(const plat::IoRecord* io) {
    RecordState state;
    std::memcpy(&state, io->opaque, sizeof state);
    return state;
}

void StoreRecord(plat::IoRecord* io, const RecordState& state) { std::memcpy(io->opaque, &state, sizeof state); }

// A handle's value is its key in the map: openDevicePath hands the id out cast to a pointer, and
// this casts it back.
std::uint64_t IdOf(plat::FileHandle device) { return reinterpret_cast<std::uintptr_t>(device); }

// Leaves the outcome of a finished operation in its record.
void StoreOutcome(plat::IoRecord* io, std::uint64_t handle, bool ok, std::uint32_t error, std::uint32_t transferred) {
    // Operation 0 with collected set means the result lives in the record alone, so a later result
    // call needs no entry in operations.
    StoreRecord(io, RecordState{0, handle, 1, ok ? 1u : 0u, error, transferred});
}

// Sets the last error as the very last step, after any announcement.
bool Fail(std::uint32_t error) {
    // Returns false so that callers can end with return Fail(error).
    plat::SetLastError(error);
    return false;
}

}  // namespace

// --- the bus's state -------------------------------------------------------------

Bus::Impl::Announce::~Announce() {
    if (count == 0) return;
    // A device-change notice may overwrite the last error, so it is saved first and restored
    // afterwards, keeping the value the call set with Fail. One notice is sent per counted plug or
    // unplug.
    std::uint32_t error = plat::LastError();
    for (int i = 0; i < count; ++i) plat::NotifyDeviceChange();
    plat::SetLastError(error);
}

Bus::Impl::Handle* Bus::Impl::findHandle(plat::FileHandle device) {
    auto it = handles.find(IdOf(device));
    return it == handles.end() ? nullptr : &it->second;
}

// Only reads carry an event to set. notify_all wakes every result call and wait sleeping on
// `changed`; the frame clock waits on a different condition.
void Bus::Impl::finish(Operation& op, OpState state, std::uint32_t error) {
    op.state = state;
    op.error = error;
    if (op.isRead) plat::SetEvent(op.event);
    changed.notify_all();
}

void Bus::Impl::unplugLocked(std::vector<Interface>::iterator it, Announce& announce) {
    // The id and device are copied before erase, because the iterator is invalid afterwards.
    // Handles on the interface stay open but are marked gone, and their pending operations fail
    // with device-not-connected.
    std::uint64_t interfaceId = it->id;
    std::shared_ptr<Vuzuzod> device = it->device;
    interfaces.erase(it);
    for (auto& [id, handle] : handles) {
        if (handle.interfaceId != interfaceId) continue;
        handle.gone = true;
        for (auto& [opId, op] : operations)
            if (op.handle == id && op.state == OpState::Pending)
                finish(op, OpState::Failed, plat::kErrorDeviceNotConnected);
    }
    if (device) device->powerOff();
    ++announce.count;
}

// The device takes the report now. False when it was unplugged instead.
bool Bus::Impl::deliverWrite(Operation& op, Handle& handle, Announce& announce) {
    // On Received, the count reported is behaviour.bytesReported, not the length passed in. Any
    // other answer means the device went away: the write fails and its interface is unplugged as
    // if the cable had been pulled.
    auto received = handle.device->receive(static_cast<const std::uint8_t*>(op.source), op.length);
    if (received == Vuzuzod::Delivery::Received) {
        op.transferred = op.behaviour.bytesReported;
        finish(op, OpState::Done, 0);
        return true;
    }
    finish(op, OpState::Failed, plat::kErrorDeviceNotConnected);
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [&](const Interface& candidate) { return candidate.id == handle.interfaceId; });
    if (it != interfaces.end()) unplugLocked(it, announce);
    return false;
}

// A write is never sent before op.due. AtOnce is sent as soon as it is due. AfterPolls needs
// `polls` non-waiting queries, with 0 counted as 1, unless the call waits. With polls = 3, the
// third GetIoResult with wait false brings queries to 3 and sends it. Other kinds never go out
// here.
bool Bus::Impl::writeIsDue(const Operation& op, bool wait) const {
    if (Clock::now() < op.due) return false;
    switch (op.behaviour.kind) {
        case WriteBehaviour::AtOnce:
            return true;
        case WriteBehaviour::AfterPolls:
            return wait || op.queries >= std::max(op.behaviour.polls, 1);
        default:
            return false;
    }
}

// A HeldByKernel write still pending at its due time fails with the behaviour's error. The return
// value tells whether this call ended it.
bool Bus::Impl::expireHeld(Operation& op) {
    if (op.isRead || op.behaviour.kind != WriteBehaviour::HeldByKernel || op.state != OpState::Pending ||
        Clock::now() < op.due)
        return false;
    finish(op, OpState::Failed, op.behaviour.error);
    return true;
}

// A record may be used again once its operation has finished; one still
// running breaks the rules, and is then treated as cancelled.
void Bus::Impl::dropPrevious(plat::IoRecord* io) {
    // Operation 0 or a collected record means nothing is left to drop. A dropped entry stays in
    // the map while any call is still waiting on it.
    RecordState state = LoadRecord(io);
    if (state.operation == 0 || state.collected) return;
    auto it = operations.find(state.operation);
    if (it == operations.end()) return;
    if (it->second.state == OpState::Pending) {
        misuses.push_back("an IoRecord was started again while its operation still ran");
        finish(it->second, OpState::Failed, plat::kErrorOperationAborted);
    }
    if (it->second.waiters == 0) operations.erase(it);
}

// Runs from the device's input handler. Each pending read on this device takes one report, in map
// order, and the loop stops when the device has none left. handles.at relies on every pending
// operation's handle still being open, since closeDevice and reset fail those operations before
// removing handles.
void Bus::Impl::deliverInput(const Vuzuzod& device) {
    std::lock_guard hold(mutex);
    for (auto& [id, op] : operations) {
        if (!op.isRead || op.state != OpState::Pending) continue;
        Handle& handle = handles.at(op.handle);
        if (handle.gone || handle.device.get() != &device) continue;
        auto report = handle.device->takeInputReport();
        if (!report) return;
        std::memcpy(op.destination, report->data(), kInputReportSize);
        op.transferred = kInputReportSize;
        finish(op, OpState::Done, 0);
    }
}

void Bus::Impl::watchInput(const std::shared_ptr<Vuzuzod>& device) {
    if (!device) return;
    // The handler keeps only a weak reference, so it does not keep the device alive. It goes
    // through the singleton, and deliverInput takes the mutex itself.
    std::weak_ptr<Vuzuzod> weak = device;
    device->setInputHandler([weak] {
        if (auto alive = weak.lock()) Bus::instance().impl().deliverInput(*alive);
    });
}

// --- overlapped I/O ----------------------------------------------------------------

bool Bus::Impl::startWrite(plat::FileHandle device, const void* buffer, std::uint32_t length,
                           std::uint32_t* transferred, plat::IoRecord* io) {
    // The count is zeroed first, so every failure path reports 0 bytes transferred.
    if (transferred) *transferred = 0;
    if (!io || !buffer) return Fail(plat::kErrorInvalidParameter);
    std::shared_ptr<Vuzuzod> model;
    {
        std::lock_guard hold(mutex);
        Handle* handle = findHandle(device);
        if (!handle) return Fail(plat::kErrorInvalidHandle);
        if (handle->gone) return Fail(plat::kErrorDeviceNotConnected);
        if (!handle->device) return Fail(plat::kErrorInvalidFunction);
        model = handle->device;
    }
    // Outside the lock: a test's policy may call the bus or the device.
    WriteBehaviour behaviour = model->beginWrite(static_cast<const std::uint8_t*>(buffer), length);
    auto latency = model->reportLatency();

    Announce announce;
    // The handle is looked up again under the lock, because it may have been closed or unplugged
    // while beginWrite ran unlocked.
    std::unique_lock hold(mutex);
    Handle* handle = findHandle(device);
    if (!handle) return Fail(plat::kErrorInvalidHandle);
    if (handle->gone) return Fail(plat::kErrorDeviceNotConnected);
    // Any earlier operation on this record is settled before the record is overwritten.
    dropPrevious(io);
    if (behaviour.kind == WriteBehaviour::FailAtOnce) {
        // A FailAtOnce result is stored as already collected, so a later GetIoResult returns the
        // same error without needing an operation.
        StoreOutcome(io, IdOf(device), false, behaviour.error, 0);
        hold.unlock();
        return Fail(behaviour.error);
    }
    Clock::time_point now = Clock::now();
    Operation op{IdOf(device), std::this_thread::get_id(), false, buffer, nullptr, length, behaviour, 0,
                 now + latency, nullptr};
    // For HeldByKernel, due is the moment the kernel gives up on the write, which expireHeld acts
    // on.
    if (behaviour.kind == WriteBehaviour::HeldByKernel) op.due = now + behaviour.heldFor;
    // Only a report that goes out takes a frame of the bus.
    std::optional<Clock::time_point> frameEnd;
    // takeFrame can return nothing, which means no frame timing. An AfterPolls write takes its
    // frame end as its due time but still needs its polls; only AtOnce is completed by the frame
    // clock.
    if (behaviour.kind == WriteBehaviour::AtOnce || behaviour.kind == WriteBehaviour::AfterPolls)
        frameEnd = model->takeFrame(now);
    if (frameEnd) op.due = *frameEnd;
    op.onFrame = frameEnd && behaviour.kind == WriteBehaviour::AtOnce;
    // A CompleteWithError write is stored as already failed but is still reported as pending, so
    // its error shows up only in the result call.
    if (behaviour.kind == WriteBehaviour::CompleteWithError) {
        op.state = OpState::Failed;
        op.error = behaviour.error;
    } else if (behaviour.kind == WriteBehaviour::AtOnce && latency.count() <= 0 && !frameEnd) {
        if (deliverWrite(op, *handle, announce)) {
            StoreOutcome(io, op.handle, true, 0, op.transferred);
            if (transferred) *transferred = op.transferred;
            return true;
        }
    }
    std::uint64_t id = newId();
    operations.emplace(id, op);
    StoreRecord(io, RecordState{id, op.handle, 0, 0, 0, 0});
    // The frame clock is started on first need and woken, so that it picks up this write's due
    // time.
    if (op.onFrame) startFrameClockLocked();
    hold.unlock();
    return Fail(plat::kErrorIoPending);
}

bool Bus::Impl::startRead(plat::FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred,
                          plat::IoRecord* io) {
    if (transferred) *transferred = 0;
    if (!io || !buffer) return Fail(plat::kErrorInvalidParameter);
    std::unique_lock hold(mutex);
    Handle* handle = findHandle(device);
    if (!handle) return Fail(plat::kErrorInvalidHandle);
    if (handle->gone) return Fail(plat::kErrorDeviceNotConnected);
    // A buffer shorter than one report is rejected before anything is queued.
    if (length < kInputReportSize) return Fail(plat::kErrorInvalidUserBuffer);
    dropPrevious(io);
    if (handle->device) {
        // A report already waiting completes the read at once. The record is stored as collected
        // and the event is still set, so a waiter on the event does not hang.
        if (auto report = handle->device->takeInputReport()) {
            std::memcpy(buffer, report->data(), kInputReportSize);
            StoreOutcome(io, IdOf(device), true, 0, kInputReportSize);
            if (transferred) *transferred = kInputReportSize;
            plat::SetEvent(io->event);
            return true;
        }
    }
    std::uint64_t id = newId();
    // A pending read has an empty behaviour and keeps the record's event, which finish sets when
    // deliverInput fills the buffer.
    operations.emplace(id, Operation{IdOf(device), std::this_thread::get_id(), true, nullptr, buffer, length, {}, 0,
                                     Clock::now(), io->event});
    StoreRecord(io, RecordState{id, IdOf(device), 0, 0, 0, 0});
    hold.unlock();
    return Fail(plat::kErrorIoPending);
}

// The record must have been started last on this same handle. Operation 0 without collected means
// no start was recorded, and the call name is logged in misuses.
bool Bus::Impl::startedRecord(plat::FileHandle device, plat::IoRecord* io, const char* call, RecordState* state) {
    if (!findHandle(device)) return Fail(plat::kErrorInvalidHandle);
    *state = LoadRecord(io);
    if (state->handle != IdOf(device) || (state->operation == 0 && !state->collected)) {
        misuses.push_back(std::string(call) + " on a record that no operation on this handle started");
        return Fail(plat::kErrorInvalidParameter);
    }
    return true;
}

// A collected record returns its stored result, so repeated calls give the same answer. Otherwise
// the call loops: it expires held writes, sends due writes, and breaks once the operation is done
// or when wait is false.
bool Bus::Impl::getIoResult(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* transferred, bool wait) {
    if (!io) return Fail(plat::kErrorInvalidParameter);
    Announce announce;
    std::unique_lock hold(mutex);
    RecordState state;
    if (!startedRecord(device, io, "GetIoResult", &state)) return false;
    if (!state.collected) {
        auto it = operations.find(state.operation);
        if (it == operations.end()) return Fail(plat::kErrorInvalidParameter);
        Operation& op = it->second;
        // The waiter count keeps the entry in the map while this call sleeps unlocked, since
        // dropPrevious, closeDevice and reset erase only entries that nobody waits on.
        ++op.waiters;
        for (;;) {
            // Looked up again after every wait: the handle may have been closed meanwhile.
            Handle* handle = findHandle(device);
            expireHeld(op);
            if (op.state == OpState::Pending && !op.isRead && handle) {
                // Only non-waiting calls count as queries toward an AfterPolls write.
                if (!wait) ++op.queries;
                if (writeIsDue(op, wait)) deliverWrite(op, *handle, announce);
            }
            if (op.state != OpState::Pending || !wait) break;
            // Writes that can come due sleep until their due time; reads and Never writes sleep
            // until some finish notifies them.
            if (!op.isRead && op.behaviour.kind != WriteBehaviour::Never && Clock::now() < op.due)
                changed.wait_until(hold, op.due);
            else
                changed.wait(hold);
        }
        --op.waiters;
        if (op.state == OpState::Pending) return Fail(plat::kErrorIoPending);
        // The result moves into the record and the entry is erased by the last waiter to leave, so
        // later calls read the record alone.
        state = RecordState{0, op.handle, 1, op.state == OpState::Done ? 1u : 0u, op.error, op.transferred};
        StoreRecord(io, state);
        if (op.waiters == 0) operations.erase(it);
    }
    if (transferred) *transferred = state.transferred;
    if (state.ok) return true;
    std::uint32_t error = state.error;
    hold.unlock();
    return Fail(error);
}

// Returns true once the operation has finished, without collecting it: the record keeps the
// operation id for a later GetIoResult. A timeout returns false with the last error left
// untouched.
bool Bus::Impl::waitIo(plat::FileHandle device, plat::IoRecord* io, std::uint32_t timeoutMs) {
    if (!io) return Fail(plat::kErrorInvalidParameter);
    Announce announce;
    std::unique_lock hold(mutex);
    RecordState state;
    if (!startedRecord(device, io, "WaitForIo", &state)) return false;
    if (state.collected) return true;
    auto it = operations.find(state.operation);
    if (it == operations.end()) return Fail(plat::kErrorInvalidParameter);
    Operation& op = it->second;
    ++op.waiters;
    // With a recorder set, a write's timeout is counted rather than slept. Reads always wait for
    // real.
    bool finished = waitRecorder && !op.isRead ? waitVirtually(op, device, timeoutMs, announce, hold)
                                               : waitForReal(op, device, timeoutMs, announce, hold);
    --op.waiters;
    return finished;
}

// Called with the lock held; leaves it held. The recorder runs unlocked, as
// a test's hook may call the bus.
bool Bus::Impl::waitVirtually(Operation& op, plat::FileHandle device, std::uint32_t timeoutMs, Announce& announce,
                              std::unique_lock<std::mutex>& hold) {
    // The recorder is copied, so a setWaitRecorder during the call does not replace it midway.
    std::function<void(std::uint32_t)> recorder = waitRecorder;
    hold.unlock();
    recorder(timeoutMs);
    hold.lock();
    if (op.state != OpState::Pending) return true;
    bool goesOut = false;
    switch (op.behaviour.kind) {
        case WriteBehaviour::AfterPolls: {
            // Each millisecond of timeout counts as one query. With polls = 5 and queries = 2, 3
            // are needed: a 2 ms timeout leaves the write pending with queries at 4, while a 10 ms
            // timeout sends it with queries at 5. The sum is capped at 1 << 30 to fit in an int.
            long long needed = std::max(op.behaviour.polls, 1) - op.queries;
            goesOut = needed <= static_cast<long long>(timeoutMs);
            op.queries += static_cast<int>(std::min<long long>(goesOut ? needed : timeoutMs, 1 << 30));
            break;
        }
        case WriteBehaviour::AtOnce:
            // An AtOnce write goes out if its due time falls within the timeout; the real wait
            // then lasts only until due.
            goesOut = op.due - Clock::now() <= std::chrono::milliseconds(timeoutMs);
            break;
        case WriteBehaviour::HeldByKernel:
            // The kernel's time-out runs on the real clock, whoever waits.
            changed.wait_until(hold, std::min(op.due, Clock::now() + std::chrono::milliseconds(timeoutMs)),
                               [&] { return op.state != OpState::Pending || Clock::now() >= op.due; });
            expireHeld(op);
            return op.state != OpState::Pending;
        default:
            break;
    }
    if (!goesOut) return false;
    // The predicate ends the wait early if the frame clock or another thread has already finished
    // the write.
    if (Clock::now() < op.due) changed.wait_until(hold, op.due, [&] { return op.state != OpState::Pending; });
    Handle* handle = findHandle(device);
    if (op.state == OpState::Pending && handle) deliverWrite(op, *handle, announce);
    return op.state != OpState::Pending;
}

// Called with the lock held; leaves it held. A write that is due on the
// clock goes out when its time comes; one that finishes after n queries
// takes n ms of waiting.
bool Bus::Impl::waitForReal(Operation& op, plat::FileHandle device, std::uint32_t timeoutMs, Announce& announce,
                            std::unique_lock<std::mutex>& hold) {
    // A write on a frame is completed by the frame clock, which wakes this
    // wait: a timed wait of its own would end on the platform's next tick,
    // past the frame's end on some (Wine), and the next report would miss
    // its frame.
    const bool comesDue = !op.isRead && !op.onFrame &&
                          (op.behaviour.kind == WriteBehaviour::AtOnce ||
                           op.behaviour.kind == WriteBehaviour::AfterPolls);
    const bool held = !op.isRead && op.behaviour.kind == WriteBehaviour::HeldByKernel;
    Clock::time_point due = op.due;
    // Remaining polls count as milliseconds: with polls = 4 and queries = 1, the write is due no
    // sooner than 3 ms from now.
    if (comesDue && op.behaviour.kind == WriteBehaviour::AfterPolls)
        due = std::max(due, Clock::now() + std::chrono::milliseconds(std::max(op.behaviour.polls - op.queries, 0)));
    const Clock::time_point never = Clock::time_point::max();
    // kInfinite means no deadline, so only completion ends the loop.
    const Clock::time_point deadline =
        timeoutMs == plat::kInfinite ? never : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looked up again after every wait: the handle may have been closed meanwhile.
        Handle* handle = findHandle(device);
        if (op.state == OpState::Pending && comesDue && handle && Clock::now() >= due)
            deliverWrite(op, *handle, announce);
        expireHeld(op);
        if (op.state != OpState::Pending) return true;
        if (Clock::now() >= deadline) return false;
        // Sleeps until the earlier of the due time and the deadline; with neither, it waits for a
        // notify.
        Clock::time_point until = std::min(comesDue || held ? due : never, deadline);
        if (until == never)
            changed.wait(hold);
        else
            changed.wait_until(hold, until);
    }
}

// --- the frame clock ---------------------------------------------------------------

void Bus::Impl::startFrameClockLocked() {
    // The thread is created once and runs until ~Impl; the notify wakes it if it is waiting for
    // work.
    if (!frameClock.joinable()) frameClock = std::thread([this] { runFrameClock(); });
    frameClockWakes.notify_one();
}

// Completes each write on a frame when its frame ends, as a device's host
// controller does, and wakes whoever waits for it. Frames end in order of
// start, so a write started while the clock sleeps ends after the one it
// sleeps for.
void Bus::Impl::runFrameClock() {
    std::unique_lock hold(mutex);
    while (!frameClockStops) {
        // Finds the earliest due time among pending frame-timed writes.
        std::optional<Clock::time_point> next;
        for (const auto& [id, op] : operations)
            if (op.onFrame && op.state == OpState::Pending && (!next || op.due < *next)) next = op.due;
        if (!next) {
            frameClockWakes.wait(hold);
            continue;
        }
        if (Clock::now() < *next) {
            // Sleeps unlocked with SleepUntil instead of a condition wait, so the frame ends on
            // time, then loops to look again.
            hold.unlock();
            SleepUntil(*next);
            hold.lock();
            continue;
        }
        {
            Announce announce;
            Clock::time_point now = Clock::now();
            // Sends every frame write that is due by now, including any that came due together.
            for (auto& [id, op] : operations) {
                if (!op.onFrame || op.state != OpState::Pending || op.due > now) continue;
                Handle* handle = findHandle(reinterpret_cast<plat::FileHandle>(static_cast<std::uintptr_t>(op.handle)));
                if (handle && !handle->gone && handle->device) deliverWrite(op, *handle, announce);
            }
            // Device changes are announced unlocked, as everywhere else.
            hold.unlock();
        }
        hold.lock();
    }
}

Bus::Impl::~Impl() {
    {
        std::lock_guard hold(mutex);
        // The stop flag is set under the lock, so the clock cannot miss it between its check and
        // its wait.
        frameClockStops = true;
    }
    frameClockWakes.notify_all();
    if (frameClock.joinable()) frameClock.join();
}

// A write that a cancel finds already delivered is not undone by it.
bool Bus::Impl::cancelIo(plat::FileHandle device) {
    // Cancels only operations that this thread started on this handle, and returns true even when
    // there are none.
    Announce announce;
    std::lock_guard hold(mutex);
    Handle* handle = findHandle(device);
    if (!handle) return Fail(plat::kErrorInvalidHandle);
    auto self = std::this_thread::get_id();
    for (auto& [id, op] : operations) {
        if (op.handle != IdOf(device) || op.thread != self || op.state != OpState::Pending) continue;
        if (!op.isRead && op.behaviour.kind == WriteBehaviour::CompletesDuringCancel)
            deliverWrite(op, *handle, announce);
        else if (!op.isRead && op.behaviour.kind == WriteBehaviour::HeldByKernel)
            continue;  // under way with the kernel: it ends when the kernel ends it
        else
            finish(op, OpState::Failed, plat::kErrorOperationAborted);
    }
    return true;
}

// Waits out a frame unlocked when frame timing applies; a refusal from readFeature becomes invalid
// function.
bool Bus::Impl::getFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    if (!report) return Fail(plat::kErrorInvalidParameter);
    std::shared_ptr<Vuzuzod> model;
    {
        std::lock_guard hold(mutex);
        Handle* handle = findHandle(device);
        if (!handle) return Fail(plat::kErrorInvalidHandle);
        if (handle->gone) return Fail(plat::kErrorDeviceNotConnected);
        if (!handle->device) return Fail(plat::kErrorInvalidFunction);
        model = handle->device;
    }
    // A feature read is a transfer on the bus like any report.
    if (auto frameEnd = model->takeFrame(Clock::now())) SleepUntil(*frameEnd);
    // Outside the lock: a test's failure predicate runs in there.
    if (model->readFeature(static_cast<std::uint8_t*>(report), length)) return true;
    return Fail(plat::kErrorInvalidFunction);
}

// A null path matches nothing and gives file-not-found; an interface that is not openable gives
// access-denied. The handle copies the interface's id, path, ids and device, and its id is
// returned as the handle value.
plat::FileHandle Bus::Impl::openDevicePath(const char* path) {
    std::unique_lock hold(mutex);
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [&](const Interface& candidate) { return path && candidate.path == path; });
    std::uint32_t error = 0;
    if (it == interfaces.end())
        error = plat::kErrorFileNotFound;
    else if (!it->openable)
        error = plat::kErrorAccessDenied;
    if (error) {
        hold.unlock();
        Fail(error);
        return plat::kInvalidFile;
    }
    std::uint64_t id = newId();
    handles.emplace(id, Handle{it->id, it->path, it->vendorId, it->productId, it->device});
    return reinterpret_cast<plat::FileHandle>(static_cast<std::uintptr_t>(id));
}

// Closing ends every operation on the handle; a read's buffer is never
// written after this, and its event is set.
void Bus::Impl::closeDevice(plat::FileHandle device) {
    // Entries that someone still waits on stay in the map for that waiter to remove; the rest are
    // erased with the handle.
    std::unique_lock hold(mutex);
    auto handle = handles.find(IdOf(device));
    if (handle == handles.end()) {
        hold.unlock();
        Fail(plat::kErrorInvalidHandle);
        return;
    }
    for (auto it = operations.begin(); it != operations.end();) {
        Operation& op = it->second;
        if (op.handle != handle->first) {
            ++it;
            continue;
        }
        if (op.state == OpState::Pending) finish(op, OpState::Failed, plat::kErrorOperationAborted);
        it = op.waiters ? std::next(it) : operations.erase(it);
    }
    handles.erase(handle);
}

// --- the test's side ---------------------------------------------------------------

Bus::Bus() : impl_(std::make_unique<Impl>()) {}
Bus::~Bus() = default;

Bus& Bus::instance() {
    // A function-local static: built on first use, with initialisation the language makes safe
    // across threads.
    static Bus bus;
    return bus;
}

Bus::Impl& Bus::impl() { return *impl_; }

void Bus::reset() {
    Impl& s = *impl_;
    std::lock_guard hold(s.mutex);
    // Input handlers are detached first, so the devices stop delivering into the bus. Pending
    // operations are failed, entries still waited on are kept, and everything else returns to its
    // defaults. The frame clock keeps running.
    for (auto& interface : s.interfaces)
        if (interface.device) interface.device->setInputHandler(nullptr);
    for (auto& [id, op] : s.operations)
        if (op.state == Impl::OpState::Pending) s.finish(op, Impl::OpState::Failed, plat::kErrorOperationAborted);
    std::erase_if(s.operations, [](const auto& entry) { return entry.second.waiters == 0; });
    s.interfaces.clear();
    s.usbOnly.clear();
    s.usbListFails = false;
    s.handles.clear();
    s.deviceSets.clear();
    s.libraryLoadable = true;
    s.deviceSetFails = false;
    s.missingEntries.clear();
    s.jobLocks.clear();
    s.jobLocksElsewhere.clear();
    s.jobLocksRefused.clear();
    s.librariesLoaded = 0;
    s.misuses.clear();
    s.waitRecorder = nullptr;
}

void Bus::plug(std::shared_ptr<Vuzuzod> device, std::string path) {
    Impl& s = *impl_;
    Impl::Announce announce;
    std::lock_guard hold(s.mutex);
    for (const auto& interface : s.interfaces)
        if (interface.path == path) throw std::invalid_argument("an interface with this path is plugged: " + path);
    s.watchInput(device);
    std::string port = "1-" + std::to_string(s.interfaces.size() + 1);
    s.interfaces.push_back(
        Impl::Interface{s.newId(), std::move(path), kVendorId, kProductId, true, std::move(device), std::move(port), ""});
    ++announce.count;
}

// Unlike plug, this is not announced, has no duplicate check and no port, and may be unopenable or
// have no device; with a null device, writes and feature reads fail with invalid function.
void Bus::addInterface(std::string path, std::uint16_t vendorId, std::uint16_t productId, bool openable,
                       std::shared_ptr<Vuzuzod> device) {
    Impl& s = *impl_;
    std::lock_guard hold(s.mutex);
    s.watchInput(device);
    s.interfaces.push_back(
        Impl::Interface{s.newId(), std::move(path), vendorId, productId, openable, std::move(device), "", ""});
}

void Bus::setUsbIdentity(const std::string& path, std::string port, std::string serial) {
    std::lock_guard hold(impl_->mutex);
    // Updates every interface with this path; an unknown path changes nothing.
    for (auto& interface : impl_->interfaces)
        if (interface.path == path) {
            interface.port = std::move(port);
            interface.serial = std::move(serial);
        }
}

void Bus::addUsbDevice(std::string port, std::string serial, plat::UsbDeviceState state, std::uint32_t problemCode) {
    std::lock_guard hold(impl_->mutex);
    impl_->usbOnly.push_back(Impl::UsbOnly{std::move(port), std::move(serial), state, problemCode});
}

void Bus::setUsbListFails(bool fails) {
    std::lock_guard hold(impl_->mutex);
    impl_->usbListFails = fails;
}

bool Bus::unplug(const std::string& path) {
    Impl& s = *impl_;
    Impl::Announce announce;
    std::lock_guard hold(s.mutex);
    auto it = std::find_if(s.interfaces.begin(), s.interfaces.end(),
                           [&](const Impl::Interface& candidate) { return candidate.path == path; });
    // Returns false when nothing is plugged under the path.
    if (it == s.interfaces.end()) return false;
    s.unplugLocked(it, announce);
    return true;
}

void Bus::setWaitRecorder(std::function<void(std::uint32_t timeoutMs)> recorder) {
    std::lock_guard hold(impl_->mutex);
    impl_->waitRecorder = std::move(recorder);
}

void Bus::setLibraryLoadable(bool loadable) {
    std::lock_guard hold(impl_->mutex);
    impl_->libraryLoadable = loadable;
}

void Bus::setMissingEntry(std::string name) {
    std::lock_guard hold(impl_->mutex);
    impl_->missingEntries.insert(std::move(name));
}

void Bus::setDeviceSetFails(bool fails) {
    std::lock_guard hold(impl_->mutex);
    impl_->deviceSetFails = fails;
}

void Bus::holdJobLockElsewhere(const std::string& path, bool held) {
    std::lock_guard hold(impl_->mutex);
    if (held)
        impl_->jobLocksElsewhere.insert(path);
    else
        impl_->jobLocksElsewhere.erase(path);
}

void Bus::refuseJobLock(const std::string& path, std::string refusal) {
    std::lock_guard hold(impl_->mutex);
    // An empty refusal removes any refusal set for the path.
    if (refusal.empty())
        impl_->jobLocksRefused.erase(path);
    else
        impl_->jobLocksRefused[path] = std::move(refusal);
}

bool Bus::isJobLockHeld(const std::string& path) const {
    std::lock_guard hold(impl_->mutex);
    return impl_->jobLocks.count(path) > 0;
}

bool Bus::isPlugged(const std::string& path) const {
    std::lock_guard hold(impl_->mutex);
    for (const auto& present : impl_->interfaces)
        if (present.path == path) return true;
    return false;
}

int Bus::openHandleCount() const {
    std::lock_guard hold(impl_->mutex);
    return static_cast<int>(impl_->handles.size());
}

int Bus::openHandleCount(const std::string& path) const {
    std::lock_guard hold(impl_->mutex);
    // Counts only the open handles whose interface has this path.
    return static_cast<int>(std::count_if(impl_->handles.begin(), impl_->handles.end(),
                                          [&](const auto& entry) { return entry.second.path == path; }));
}

int Bus::openDeviceSetCount() const {
    std::lock_guard hold(impl_->mutex);
    return impl_->deviceSets.openCount();
}

// Counts pending reads only; writes, and operations that are kept only for their waiters, are not
// included.
int Bus::pendingReadCount() const {
    std::lock_guard hold(impl_->mutex);
    return static_cast<int>(std::count_if(impl_->operations.begin(), impl_->operations.end(), [](const auto& entry) {
        return entry.second.isRead && entry.second.state == Impl::OpState::Pending;
    }));
}

int Bus::loadedLibraryCount() const {
    std::lock_guard hold(impl_->mutex);
    return impl_->librariesLoaded;
}

std::vector<std::string> Bus::misuses() const {
    std::lock_guard hold(impl_->mutex);
    return impl_->misuses;
}

}  // namespace sim
