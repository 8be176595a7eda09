// The calls of platform/hid.h on hidapi: open device paths, their
// overlapped report I/O and the entry points that work on them.
//
// Each handle opens its path twice. One hidapi device belongs to the
// handle's I/O thread alone (output and input reports); the other serves
// feature reports from the calling threads. hidapi devices are not safe to
// share between threads, and a feature read must not queue behind a write
// that a stalled device holds up.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/hidapi/hidapi_backend.h"
#include "platform/hidapi/hidapi_calls.h"
#include "platform/hidapi/hidapi_hid.h"
#include "platform/hidapi/io_queue.h"
#include "platform/kernel.h"
#include "platform/posix/device_node_lock.h"

namespace vz_hidapi {

namespace {

struct OpenDevice {
    std::string path;
    hid_device* io = nullptr;
    hid_device* control = nullptr;
    std::mutex controlMutex;  // one feature report at a time on control
    std::uint16_t vendorId = 0, productId = 0, version = 0;
    std::unique_ptr<IoQueue> queue;

    OpenDevice() = default;
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    // Ends the I/O thread, then lets go of its hidapi device.
    void closeIo() {
        if (queue) queue->close();
        if (io) {
            std::lock_guard hold(HidapiLock());
            Hidapi().close(io);
            io = nullptr;
        }
    }

    ~OpenDevice() {
        closeIo();
        if (control) {
            std::lock_guard hold(HidapiLock());
            Hidapi().close(control);
        }
    }
};

// Handles are numbers that are never reused, so a call on a closed one
// fails cleanly (error 6) instead of touching freed memory.
struct DeviceTable {
    std::mutex mutex;
    std::uint64_t lastId = 0x1000;
    std::map<std::uint64_t, std::shared_ptr<OpenDevice>> devices;
};

DeviceTable& Table() {
    static DeviceTable table;
    return table;
}

std::uint64_t IdOf(plat::FileHandle device) { return reinterpret_cast<std::uintptr_t>(device); }

std::shared_ptr<OpenDevice> FindDevice(plat::FileHandle device) {
    DeviceTable& table = Table();
    std::lock_guard hold(table.mutex);
    auto it = table.devices.find(IdOf(device));
    if (it == table.devices.end()) return nullptr;
    return it->second;
}

bool Fail(std::uint32_t error) {
    plat::SetLastError(error);
    return false;
}

// What an IoRecord's opaque part holds.
struct RecordState {
    std::uint64_t handle;     // 0: nothing started with this record
    std::uint64_t operation;  // the queue's id
    std::uint32_t collected;  // the outcome below is final
    std::uint32_t ok;
    std::uint32_t error;
    std::uint32_t transferred;
};
static_assert(sizeof(RecordState) <= sizeof(plat::IoRecord::opaque));

RecordState LoadRecord(const plat::IoRecord* io) {
    RecordState state;
    std::memcpy(&state, io->opaque, sizeof state);
    return state;
}

void StoreRecord(plat::IoRecord* io, const RecordState& state) { std::memcpy(io->opaque, &state, sizeof state); }

// A record reused before its last operation was collected: that operation
// is given up.
void DropPrevious(std::uint64_t handleId, OpenDevice& device, plat::IoRecord* io) {
    RecordState previous = LoadRecord(io);
    if (previous.handle == handleId && previous.operation && !previous.collected)
        device.queue->discard(previous.operation);
}

plat::FileHandle Register(std::shared_ptr<OpenDevice> device) {
    DeviceTable& table = Table();
    std::lock_guard hold(table.mutex);
    table.lastId += 8;
    table.devices.emplace(table.lastId, std::move(device));
    return reinterpret_cast<plat::FileHandle>(static_cast<std::uintptr_t>(table.lastId));
}

bool OpenBoth(OpenDevice& device) {
    std::lock_guard hold(HidapiLock());
    device.io = Hidapi().openPath(device.path.c_str());
    if (!device.io) return false;
    device.control = Hidapi().openPath(device.path.c_str());
    if (!device.control) return false;
    hid_device_info* info = Hidapi().deviceInfo(device.control);
    if (!info) return false;
    device.vendorId = info->vendor_id;
    device.productId = info->product_id;
    device.version = info->release_number;
    return true;
}

}  // namespace

std::uint32_t OpenErrorFor(const std::string& path) { return Hidapi().openError(path.c_str()); }

std::uint32_t IoErrorFor(const std::string& path) { return Hidapi().ioError(path.c_str()); }

plat::FileHandle OpenDeviceWithCalls(std::string path, IoQueue::WriteCall write, IoQueue::ReadCall read,
                                     std::uint16_t vendorId, std::uint16_t productId) {
    auto device = std::make_shared<OpenDevice>();
    device->path = std::move(path);
    device->vendorId = vendorId;
    device->productId = productId;
    device->queue = std::make_unique<IoQueue>(std::move(write), std::move(read));
    return Register(std::move(device));
}

std::uint8_t PLAT_HIDCALL GetAttributes(plat::FileHandle handle, plat::HidAttributes* attributes) {
    if (!attributes) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    attributes->vendorId = device->vendorId;
    attributes->productId = device->productId;
    attributes->versionNumber = device->version;
    return 1;
}

// The report's first byte is its report id, 0 for a device that does not
// number its reports, and length counts it.
std::uint8_t PLAT_HIDCALL GetFeature(plat::FileHandle handle, void* report, std::uint32_t length) {
    if (!report || length == 0) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    std::lock_guard hold(device->controlMutex);
    if (!device->control) return Fail(plat::kErrorInvalidFunction);
    if (Hidapi().getFeature(device->control, static_cast<unsigned char*>(report), length) < 0)
        return Fail(IoErrorFor(device->path));
    return 1;
}

std::uint8_t PLAT_HIDCALL SetFeature(plat::FileHandle handle, void* report, std::uint32_t length) {
    if (!report || length == 0) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    std::lock_guard hold(device->controlMutex);
    if (!device->control) return Fail(plat::kErrorInvalidFunction);
    if (Hidapi().sendFeature(device->control, static_cast<const unsigned char*>(report), length) < 0)
        return Fail(IoErrorFor(device->path));
    return 1;
}

}  // namespace vz_hidapi

// The handle calls of the backend's table, and the table.
namespace vz_hidapi::hid {

using namespace plat;

FileHandle OpenDevicePath(const char* path) {
    if (!path) {
        SetLastError(plat::kErrorInvalidParameter);
        return kInvalidFile;
    }
    if (std::uint32_t error = Hidapi().checkNode(path)) {
        SetLastError(error);
        return kInvalidFile;
    }
    auto device = std::make_shared<OpenDevice>();
    device->path = path;
    if (!OpenBoth(*device)) {
        std::uint32_t error = OpenErrorFor(device->path);
        device.reset();
        SetLastError(error);
        return kInvalidFile;
    }
    hid_device* io = device->io;
    std::string where = device->path;
    device->queue = std::make_unique<IoQueue>(
        [io, where](const std::uint8_t* report, std::size_t length) {
            int written = Hidapi().write(io, report, length);
            return written >= 0 ? written : -static_cast<int>(IoErrorFor(where));
        },
        [io, where](std::uint8_t* data, std::size_t length, int timeoutMs) {
            int count = Hidapi().readTimeout(io, data, length, timeoutMs);
            return count >= 0 ? count : -static_cast<int>(IoErrorFor(where));
        });
    return Register(std::move(device));
}

// Every unfinished operation on the handle has ended when this returns, and
// so has the handle's thread: reads and writes not yet begun fail (a read's
// event is set), a write already with the kernel ends as its call ends.
void CloseDevice(FileHandle handle) {
    std::shared_ptr<OpenDevice> device;
    {
        DeviceTable& table = Table();
        std::lock_guard hold(table.mutex);
        auto it = table.devices.find(IdOf(handle));
        if (it == table.devices.end()) {
            SetLastError(plat::kErrorInvalidHandle);
            return;
        }
        device = std::move(it->second);
        table.devices.erase(it);
    }
    device->closeIo();
}

bool StartWrite(FileHandle handle, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                IoRecord* io) {
    if (transferred) *transferred = 0;
    if (!io || !buffer || length == 0) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    DropPrevious(IdOf(handle), *device, io);
    StoreRecord(io, RecordState{IdOf(handle), device->queue->startWrite(buffer, length), 0, 0, 0, 0});
    return Fail(kErrorIoPending);
}

bool StartRead(FileHandle handle, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    if (transferred) *transferred = 0;
    if (!io || !buffer || length < 2) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    DropPrevious(IdOf(handle), *device, io);
    StoreRecord(io, RecordState{IdOf(handle), device->queue->startRead(buffer, length, io->event), 0, 0, 0, 0});
    return Fail(kErrorIoPending);
}

bool GetIoResult(FileHandle handle, IoRecord* io, std::uint32_t* transferred, bool wait) {
    if (!io) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    RecordState state = LoadRecord(io);
    if (state.handle != IdOf(handle) || (!state.operation && !state.collected)) return Fail(plat::kErrorInvalidParameter);
    if (!state.collected) {
        IoOutcome outcome = device->queue->collect(state.operation, wait);
        if (!outcome.finished) return Fail(kErrorIoPending);
        state = RecordState{state.handle, 0, 1, outcome.ok ? 1u : 0u, outcome.error, outcome.transferred};
        StoreRecord(io, state);
    }
    if (transferred) *transferred = state.transferred;
    return state.ok ? true : Fail(state.error);
}

bool WaitForIo(FileHandle handle, IoRecord* io, std::uint32_t timeoutMs) {
    if (!io) return Fail(plat::kErrorInvalidParameter);
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    RecordState state = LoadRecord(io);
    if (state.handle != IdOf(handle) || (!state.operation && !state.collected)) return Fail(plat::kErrorInvalidParameter);
    return state.collected || device->queue->wait(state.operation, timeoutMs);
}

bool CancelIo(FileHandle handle) {
    auto device = FindDevice(handle);
    if (!device) return Fail(plat::kErrorInvalidHandle);
    device->queue->cancelFrom(std::this_thread::get_id());
    return true;
}

// Every path this backend opens is a hidraw node: the lock is on the node.
JobLockResult TakeDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                std::uint32_t refusalSize) {
    return TakeDeviceNodeLock(devicePath, lock, refusal, refusalSize);
}
void ReleaseDeviceJobLock(DeviceJobLockHandle lock) { ReleaseDeviceNodeLock(lock); }

}  // namespace vz_hidapi::hid

const plat::HidBackend vz_hidapi::kHidapiHid = PLAT_HID_BACKEND(vz_hidapi::hid);
