// The bus's state and the HID calls on it; only the simulator's own sources
// include this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "simulator/bus/sim_bus.h"

namespace sim {

struct Bus::Impl {
    using Clock = std::chrono::steady_clock;

    struct Interface {
        std::uint64_t id;
        std::string path;
        std::uint16_t vendorId, productId;
        bool openable;
        std::shared_ptr<Vuzuzod> device;
        std::string port, serial;
    };

    // A device on USB that no HID driver serves.
    struct UsbOnly {
        std::string port, serial;
        plat::UsbDeviceState state;
        std::uint32_t problemCode;
    };

    struct Handle {
        std::uint64_t interfaceId;
        std::string path;
        std::uint16_t vendorId, productId;
        std::shared_ptr<Vuzuzod> device;
        bool gone = false;  // its interface was unplugged
    };

    enum class OpState { Pending, Done, Failed };

    struct Operation {
        std::uint64_t handle;
        std::thread::id thread;
        bool isRead;
        const void* source;   // a write's report, read when the device takes it
        void* destination;    // a read's buffer
        std::uint32_t length;
        WriteBehaviour behaviour;
        int queries = 0;
        Clock::time_point due;
        plat::EventHandle event;
        OpState state = OpState::Pending;
        std::uint32_t error = 0;
        std::uint32_t transferred = 0;
        int waiters = 0;
        // A write on a bus with frame timing: the bus's frame clock
        // completes it when its frame ends, whoever waits for it.
        bool onFrame = false;
    };

    // What a record's opaque part holds.
    struct RecordState {
        std::uint64_t operation;  // 0: nothing started with this record
        std::uint64_t handle;
        std::uint32_t collected;  // the outcome below is final
        std::uint32_t ok;
        std::uint32_t error;
        std::uint32_t transferred;
    };
    static_assert(sizeof(RecordState) <= sizeof(plat::IoRecord::opaque));

    // Device changes to announce once the lock is left.
    struct Announce {
        int count = 0;
        ~Announce();
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t nextId = 0x1000;
    std::vector<Interface> interfaces;
    std::map<std::uint64_t, Handle> handles;
    std::map<std::uint64_t, Operation> operations;  // ordered by start
    plat::DeviceSetTable deviceSets;
    std::vector<UsbOnly> usbOnly;
    bool usbListFails = false;
    bool libraryLoadable = true;
    bool deviceSetFails = false;
    std::set<std::string> missingEntries;
    // Device job locks held by this program's jobs, and by "other programs".
    std::set<std::string> jobLocks;
    std::set<std::string> jobLocksElsewhere;
    // Locks this program may not take, with the refusal the backend gives.
    std::map<std::string, std::string> jobLocksRefused;
    int librariesLoaded = 0;
    std::vector<std::string> misuses;
    std::function<void(std::uint32_t)> waitRecorder;
    // Started with the first write on a bus with frame timing; stopped
    // only when the bus goes.
    std::thread frameClock;
    bool frameClockStops = false;
    std::condition_variable frameClockWakes;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    std::uint64_t newId() { return nextId += 8; }
    Handle* findHandle(plat::FileHandle device);
    void unplugLocked(std::vector<Interface>::iterator it, Announce& announce);
    void finish(Operation& op, OpState state, std::uint32_t error);
    bool deliverWrite(Operation& op, Handle& handle, Announce& announce);
    bool writeIsDue(const Operation& op, bool wait) const;
    // A write the kernel held: once its time is up it fails. True when it has.
    bool expireHeld(Operation& op);
    void dropPrevious(plat::IoRecord* io);
    void deliverInput(const Vuzuzod& device);
    void watchInput(const std::shared_ptr<Vuzuzod>& device);

    bool startWrite(plat::FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                    plat::IoRecord* io);
    bool startRead(plat::FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred,
                   plat::IoRecord* io);
    // With the lock held: the record's state when an operation on this handle
    // started it; otherwise false, with the error the call named answers.
    bool startedRecord(plat::FileHandle device, plat::IoRecord* io, const char* call, RecordState* state);
    bool getIoResult(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* transferred, bool wait);
    bool waitIo(plat::FileHandle device, plat::IoRecord* io, std::uint32_t timeoutMs);
    bool waitVirtually(Operation& op, plat::FileHandle device, std::uint32_t timeoutMs, Announce& announce,
                       std::unique_lock<std::mutex>& hold);
    bool waitForReal(Operation& op, plat::FileHandle device, std::uint32_t timeoutMs, Announce& announce,
                     std::unique_lock<std::mutex>& hold);
    void startFrameClockLocked();
    void runFrameClock();
    bool cancelIo(plat::FileHandle device);
    bool getFeature(plat::FileHandle device, void* report, std::uint32_t length);
    plat::FileHandle openDevicePath(const char* path);
    void closeDevice(plat::FileHandle device);
};

}  // namespace sim
