// platform/hid.h on the simulated bus: the HID library and its entry
// points, device sets and the handle calls.
#include "simulator/bus/sim_hid.h"

#include <cstdio>
#include <cstring>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/kernel.h"
#include "simulator/bus/sim_bus_impl.h"

namespace {


// Every entry point reaches the single bus's state through this, so all of them share one mutex
// and one set of tables.
sim::Bus::Impl& State() { return sim::Bus::instance().impl(); }

// The one library the bus hands out; only its address matters.
char theLibrary;

// A null class never matches; otherwise every field must be equal, with data4 compared byte by
// byte.
bool SameClass(const plat::InterfaceClass* a, const plat::InterfaceClass& b) {
    return a && a->data1 == b.data1 && a->data2 == b.data2 && a->data3 == b.data3 &&
           std::memcmp(a->data4, b.data4, sizeof b.data4) == 0;
}

// A null pointer is ignored and nothing is written.
void PLAT_HIDCALL GetHidGuid(plat::InterfaceClass* hidClass) {
    if (hidClass) *hidClass = sim::Bus::kHidClass;
}

// A null attributes pointer answers 0 without setting any error; an unknown handle or one whose
// interface was unplugged answers 0 with kErrorInvalidHandle.
std::uint8_t PLAT_HIDCALL GetAttributes(plat::FileHandle device, plat::HidAttributes* attributes) {
    if (!attributes) return 0;
    std::uint32_t found = 0;
    {
        auto& s = State();
        std::lock_guard hold(s.mutex);
        sim::Bus::Impl::Handle* handle = s.findHandle(device);
        if (handle && !handle->gone) {
            attributes->vendorId = handle->vendorId;
            attributes->productId = handle->productId;
            // Every simulated interface reports the same version number, whatever its ids.
            attributes->versionNumber = 0x0100;
            found = 1;
        }
    }
    // The error is set only after the bus lock has been let go.
    if (!found) plat::SetLastError(plat::kErrorInvalidHandle);
    return static_cast<std::uint8_t>(found);
}

std::uint8_t PLAT_HIDCALL GetFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    return State().getFeature(device, report, length) ? 1 : 0;
}

// Always fails with kErrorInvalidFunction, whatever the handle or report, so feature writes never
// reach the device.
std::uint8_t PLAT_HIDCALL SetFeature(plat::FileHandle, void*, std::uint32_t) {
    plat::SetLastError(plat::kErrorInvalidFunction);
    return 0;
}

}  // namespace

namespace sim::hid {

using namespace plat;

// The path is ignored and every load hands out the address of theLibrary; each success is counted
// so that loadedLibraryCount shows loads not yet freed.
LibraryHandle LoadHidLibrary(const char*) {
    auto& s = State();
    std::unique_lock hold(s.mutex);
    if (!s.libraryLoadable) {
        hold.unlock();
        SetLastError(plat::kErrorModuleNotFound);
        return nullptr;
    }
    ++s.librariesLoaded;
    return reinterpret_cast<LibraryHandle>(&theLibrary);
}

// An entry is offered only for the bus's own library handle and a non-null name that
// setMissingEntry has not marked; the lock is left before the table lookup.
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    bool offered = false;
    {
        auto& s = State();
        std::lock_guard hold(s.mutex);
        offered = library == reinterpret_cast<LibraryHandle>(&theLibrary) && name && !s.missingEntries.count(name);
    }
    return FindOfferedHidEntry(offered, HidEntryTable{GetHidGuid, GetAttributes, SetFeature, GetFeature}, name);
}

void FreeHidLibrary(LibraryHandle library) {
    auto& s = State();
    std::lock_guard hold(s.mutex);
    // Unknown handles and frees beyond the loads are ignored, so the count never goes below zero.
    if (library == reinterpret_cast<LibraryHandle>(&theLibrary) && s.librariesLoaded > 0) --s.librariesLoaded;
}

DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) {
    auto& s = State();
    std::unique_lock hold(s.mutex);
    // A null class fails like a forced failure; a class other than the HID one still opens, but
    // with no paths.
    if (s.deviceSetFails || !interfaceClass) {
        hold.unlock();
        SetLastError(plat::kErrorInvalidParameter);
        return kInvalidDeviceSet;
    }
    std::vector<std::string> paths;
    if (SameClass(interfaceClass, sim::Bus::kHidClass))
        for (const auto& present : s.interfaces) paths.push_back(present.path);
    return s.deviceSets.open(std::move(paths));
}

bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    // The class is checked again on each call, so asking with another class finds nothing even in
    // a set opened for HID.
    return State().deviceSets.enumerate(set, SameClass(interfaceClass, sim::Bus::kHidClass), index);
}

bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return State().deviceSets.path(set, index, path, pathSize, requiredSize);
}

void CloseDeviceSet(DeviceSetHandle set) { State().deviceSets.close(set); }

FileHandle OpenDevicePath(const char* path) { return State().openDevicePath(path); }
void CloseDevice(FileHandle device) { State().closeDevice(device); }

bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return State().startWrite(device, buffer, length, transferred, io);
}

bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return State().startRead(device, buffer, length, transferred, io);
}

bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    return State().getIoResult(device, io, transferred, wait);
}

bool CancelIo(FileHandle device) { return State().cancelIo(device); }

bool WaitForIo(FileHandle device, IoRecord* io, std::uint32_t timeoutMs) {
    return State().waitIo(device, io, timeoutMs);
}

// The bus is this program's own: its job locks are too, with the "other
// programs" a test sets.
JobLockResult TakeDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                std::uint32_t refusalSize) {
    *lock = nullptr;
    if (refusal && refusalSize) refusal[0] = '\0';
    auto& s = State();
    std::lock_guard hold(s.mutex);
    const std::string path = devicePath ? devicePath : "";
    // A refusal is checked before busyness, so a refused path answers Refused even when some job
    // holds it; snprintf cuts a long refusal to refusalSize bytes.
    if (auto refused = s.jobLocksRefused.find(path); refused != s.jobLocksRefused.end()) {
        if (refusal && refusalSize) std::snprintf(refusal, refusalSize, "%s", refused->second.c_str());
        return JobLockResult::Refused;
    }
    // A second take by this program is Busy too: the lock is not reentrant.
    if (s.jobLocks.count(path) || s.jobLocksElsewhere.count(path)) return JobLockResult::Busy;
    s.jobLocks.insert(path);
    *lock = reinterpret_cast<DeviceJobLockHandle>(new std::string(path));
    // The handle is a heap copy of the path, which ReleaseDeviceJobLock deletes.
    return JobLockResult::Taken;
}

void ReleaseDeviceJobLock(DeviceJobLockHandle lock) {
    // A null handle is ignored; the path is erased under the lock and the copy deleted after it is
    // left.
    if (!lock) return;
    auto* path = reinterpret_cast<std::string*>(lock);
    {
        auto& s = State();
        std::lock_guard hold(s.mutex);
        s.jobLocks.erase(*path);
    }
    delete path;
}

// Every interface with the ids is a USB device of its own, with a HID
// driver; the devices without one follow.
bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, UsbDeviceVisitor visit, void* context) {
    struct Listed {
        std::string port, serial, path;
        UsbDeviceState state;
        std::uint32_t openError, problem;
    };
    // Entries are copied under the lock, and visit is called only after the lock has been left.
    std::vector<Listed> listed;
    {
        auto& s = State();
        std::lock_guard hold(s.mutex);
        if (s.usbListFails) {
            SetLastError(plat::kErrorGeneralFailure);
            return false;
        }
        for (const auto& i : s.interfaces)
            if (i.vendorId == vendorId && i.productId == productId)
                listed.push_back({i.port, i.serial, i.path, i.openable ? UsbDeviceState::Ready : UsbDeviceState::Unopenable,
                                  i.openable ? 0u : plat::kErrorAccessDenied, 0u});
        // Devices without a HID interface are listed only for the bus's own vendor and product
        // ids, with an empty path.
        if (vendorId == sim::Bus::kVendorId && productId == sim::Bus::kProductId)
            for (const auto& u : s.usbOnly) listed.push_back({u.port, u.serial, "", u.state, 0u, u.problemCode});
    }
    // Access as the computer it runs on gives it: by udev rules but on Windows.
#ifdef _WIN32
    constexpr bool kAccessByRules = false;
#else
    constexpr bool kAccessByRules = true;
#endif
    for (const Listed& d : listed) {
        // The entry's strings point into listed, so they are valid only for the duration of this
        // visit call.
        UsbDeviceEntry entry{vendorId, productId, d.port.c_str(), d.serial.c_str(), d.path.c_str(), d.state,
                             d.openError, d.problem, "", false, kAccessByRules, ""};
        visit(entry, context);
    }
    return true;
}

}  // namespace sim::hid

// The backend table is built from the functions of sim::hid; plat::UseHidBackend selects it.
const plat::HidBackend sim::kSimulatedHid = PLAT_HID_BACKEND(sim::hid);
