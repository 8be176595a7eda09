// The calls of platform/hid.h on hidapi: the library with its entry points,
// the device change watcher that runs while it is loaded, and device sets.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/hidapi/device_watcher.h"
#include "platform/hidapi/hidapi_backend.h"
#include "platform/hidapi/hidapi_calls.h"
#include "platform/hidapi/hidapi_hid.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace vz_hidapi {

namespace {

// The interface class this backend answers for HidD_GetHidGuid; device sets
// of any other class are empty.
constexpr plat::InterfaceClass kHidClass{0x68696472, 0x0483, 0x0000, {0x76, 0x7A, 0x68, 0x69, 0x64, 0x61, 0x70, 0x69}};

constexpr auto kRescanPeriod = std::chrono::seconds(1);

struct LibraryState {
    std::mutex mutex;
    int loads = 0;
    std::unique_ptr<DeviceWatcher> watcher;
};

LibraryState& TheLibraryState() {
    static LibraryState state;
    return state;
}

// Only its address matters.
char theLibrary;

plat::DeviceSetTable& Sets() {
    static plat::DeviceSetTable sets;
    return sets;
}

bool SameClass(const plat::InterfaceClass* a, const plat::InterfaceClass& b) {
    return a && a->data1 == b.data1 && a->data2 == b.data2 && a->data3 == b.data3 &&
           std::memcmp(a->data4, b.data4, sizeof b.data4) == 0;
}

std::vector<PresentDevice> ListPresentDevices() {
    std::vector<PresentDevice> devices;
    std::lock_guard hold(HidapiLock());
    hid_device_info* all = Hidapi().enumerate(0, 0);
    for (hid_device_info* info = all; info; info = info->next)
        if (info->path && *info->path) devices.push_back(PresentDevice{info->path, info->vendor_id, info->product_id});
    Hidapi().freeEnumeration(all);
    return devices;
}

bool IsVuzuzod(const PresentDevice& device) {
    return device.vendorId == kVuzuzodVendorId && device.productId == kVuzuzodProductId;
}

void StartWatcher(LibraryState& library) {
    if (UdevDaemonRunning()) library.watcher = StartUdevWatcher(plat::NotifyDeviceChange);
    // Without hot-plug events the program still works; it just has to be
    // told of devices some other way, so a failure here is not fatal.
    if (!library.watcher)
        library.watcher = StartRescanWatcher(ListPresentDevices, plat::NotifyDeviceChange, kRescanPeriod,
                                             kVuzuzodVendorId, kVuzuzodProductId);
}

}  // namespace

bool ListsAsVuzuzod(const char* path) {
    if (!path || !*path) return false;
    for (const PresentDevice& device : ListPresentDevices())
        if (device.path == path && IsVuzuzod(device)) return true;
    return false;
}

void PLAT_HIDCALL GetHidGuid(plat::InterfaceClass* hidClass) {
    if (hidClass) *hidClass = kHidClass;
}

std::mutex& HidapiLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace vz_hidapi

// The calls of platform/hid.h, bound to plat:: by hidapi_plat.cpp.
namespace vz_hidapi::hid {

using namespace plat;

LibraryHandle LoadHidLibrary(const char*) {
    LibraryState& library = TheLibraryState();
    std::lock_guard hold(library.mutex);
    if (library.loads == 0) {
        int initialised;
        {
            std::lock_guard hidapi(HidapiLock());
            initialised = Hidapi().init();
        }
        if (initialised != 0) {
            SetLastError(plat::kErrorModuleNotFound);
            return nullptr;
        }
        StartWatcher(library);
    }
    ++library.loads;
    return reinterpret_cast<LibraryHandle>(&theLibrary);
}

LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    return FindOfferedHidEntry(library == reinterpret_cast<LibraryHandle>(&theLibrary),
                               HidEntryTable{GetHidGuid, GetAttributes, SetFeature, GetFeature}, name);
}

void FreeHidLibrary(LibraryHandle handle) {
    LibraryState& library = TheLibraryState();
    std::lock_guard hold(library.mutex);
    if (handle != reinterpret_cast<LibraryHandle>(&theLibrary) || library.loads == 0) return;
    if (--library.loads > 0) return;
    library.watcher.reset();
    std::lock_guard hidapi(HidapiLock());
    Hidapi().exit();
}

// A snapshot of the paths of the HID devices that carry the VUZUZOD's ids,
// each once, in hidapi's order: the caller opens each one and checks its
// ids again. No other device is opened: hidapi knows the ids of each
// without opening it, and another product of the same vendor (hidapi's
// enumeration takes product id 0 for "any") is not ours to touch.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) {
    if (!interfaceClass) {
        SetLastError(plat::kErrorInvalidParameter);
        return kInvalidDeviceSet;
    }
    std::vector<std::string> paths;
    if (SameClass(interfaceClass, kHidClass)) {
        for (auto& device : ListPresentDevices())
            if (IsVuzuzod(device) && std::find(paths.begin(), paths.end(), device.path) == paths.end())
                paths.push_back(device.path);
    }
    return Sets().open(std::move(paths));
}

bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    return Sets().enumerate(set, SameClass(interfaceClass, kHidClass), index);
}

bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return Sets().path(set, index, path, pathSize, requiredSize);
}

void CloseDeviceSet(DeviceSetHandle set) { Sets().close(set); }

}  // namespace vz_hidapi::hid
