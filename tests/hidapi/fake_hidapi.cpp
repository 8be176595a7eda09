/*
 * Stands in for the hidapi library through a table of static calls that the backend is switched to
 * while a FakeHidapi lives. Each FakeHidapi makes itself the current instance on construction and
 * remembers the one it replaced, so the static calls reach the newest live fake through current().
 * Enumeration and opening read the device list under the instance's mutex. Opening records every
 * requested path, and a device with a nonzero openError refuses to open. Once a device is open,
 * its writes and reads go to the one FakeDevice the instance owns, while feature reports and error
 * queries get fixed answers.
 */
#include "tests/hidapi/fake_hidapi.h"

#include <cstdlib>
#include <cstring>

#include "platform/hid_backend_support.h"
#include "platform/kernel.h"

// hidapi's handle is opaque to its users; the fake's is this.
struct hid_device_ {
    // A copy of the listed device, taken when it opens, so a later add does not change a handle
    // that is already open.
    vz_hidapi::FakeHidDevice device;
    // DeviceInfo returns a pointer to this. OpenPath fills in the ids and interface -1, and
    // value-initialization leaves its pointers null.
    hid_device_info info{};
};

namespace vz_hidapi {

namespace {

// The fake the backend's calls reach. Each constructor pushes itself here and each destructor puts
// back the one it replaced, so fakes nest like a stack.
FakeHidapi* g_current = nullptr;

// Makes a heap copy for a hid_device_info field, which FreeEnumeration frees with std::free. A
// nullopt stays null, as hidapi can list an entry with a null path.
char* Copy(const std::optional<std::string>& text) { return text ? ::strdup(text->c_str()) : nullptr; }

}  // namespace

struct FakeCalls {
    static int Init() { return 0; }
    static int Exit() { return 0; }

    // As hidapi: 0 for either id matches any.
    static hid_device_info* Enumerate(unsigned short vendorId, unsigned short productId) {
        FakeHidapi& f = FakeHidapi::current();
        std::lock_guard hold(f.mutex_);
        // Keeps a pointer to the last next field so the list comes out in device order. If no
        // device matches, the result is null.
        hid_device_info* first = nullptr;
        hid_device_info** next = &first;
        for (const FakeHidDevice& d : f.devices_) {
            // A zero id filters nothing. For example, vendor 0x0483 with product 0 keeps a
            // 0x0483/0x5740 device.
            if ((vendorId && vendorId != d.vendorId) || (productId && productId != d.productId)) continue;
            // calloc zeroes every field, so the strings that are not set and the last next pointer
            // stay null.
            auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
            info->path = Copy(d.path);
            info->vendor_id = d.vendorId;
            info->product_id = d.productId;
            info->interface_number = -1;
            *next = info;
            next = &info->next;
        }
        return first;
    }

    // Frees what Enumerate allocated, node by node: each path copy, then the node. A null list
    // does nothing.
    static void FreeEnumeration(hid_device_info* devices) {
        while (devices) {
            hid_device_info* next = devices->next;
            std::free(devices->path);
            std::free(devices);
            devices = next;
        }
    }

    // The caller must hold mutex_. A null path never matches, whether it is the one asked for or
    // the one listed, so the null-path entry can never be opened.
    static const FakeHidDevice* Find(FakeHidapi& f, const char* path) {
        for (const FakeHidDevice& d : f.devices_)
            if (d.path && path && *d.path == path) return &d;
        return nullptr;
    }

    static hid_device* OpenPath(const char* path) {
        FakeHidapi& f = FakeHidapi::current();
        std::lock_guard hold(f.mutex_);
        // Records every attempt, including ones that fail and null paths (stored as "(null)"), so
        // tests can check each path the backend tried.
        f.opened_.push_back(path ? path : "(null)");
        const FakeHidDevice* d = Find(f, path);
        // An unknown path or a nonzero openError gives null, as hidapi does. The backend then asks
        // OpenError for the reason.
        if (!d || d->openError) return nullptr;
        // The backend owns this handle until Close deletes it.
        auto* device = new hid_device_{*d, {}};
        device->info.vendor_id = d->vendorId;
        device->info.product_id = d->productId;
        device->info.interface_number = -1;
        return device;
    }

    static void Close(hid_device* device) { delete device; }
    static hid_device_info* DeviceInfo(hid_device* device) { return &device->info; }

    // The handle is ignored. Whatever handle is used, writes and reads go to the current fake's
    // single FakeDevice, and its call decides whether they block and what they return.
    static int Write(hid_device*, const unsigned char* data, std::size_t length) {
        return FakeHidapi::current().device().writeCall()(data, length);
    }
    static int ReadTimeout(hid_device*, unsigned char* data, std::size_t length, int milliseconds) {
        return FakeHidapi::current().device().readCall()(data, length, milliseconds);
    }
    // A status reply of a device in user data mode.
    static int GetFeature(hid_device*, unsigned char* data, std::size_t length) {
        // Leaves byte 0, the report id, as it is, and claims the whole buffer as read.
        std::memset(data + 1, 0, length - 1);
        if (length > 4) data[4] = 12;
        return static_cast<int>(length);
    }
    static int SendFeature(hid_device*, const unsigned char*, std::size_t length) { return static_cast<int>(length); }

    static std::uint32_t CheckNode(const char* path) {
        FakeHidapi& f = FakeHidapi::current();
        std::lock_guard hold(f.mutex_);
        return Find(f, path) ? 0 : plat::kErrorFileNotFound;
    }
    static std::uint32_t OpenError(const char* path) {
        FakeHidapi& f = FakeHidapi::current();
        std::lock_guard hold(f.mutex_);
        const FakeHidDevice* d = Find(f, path);
        // An unlisted path gives file-not-found. A listed device gives its own openError, or
        // general failure when its openError is 0.
        return !d ? plat::kErrorFileNotFound : d->openError ? d->openError : plat::kErrorGeneralFailure;
    }
    static std::uint32_t IoError(const char*) { return plat::kErrorGeneralFailure; }

    // Aggregate-initialized by position, so the order must follow the members of HidapiCalls.
    static constexpr HidapiCalls kTable{Init,        Exit,       Enumerate, FreeEnumeration, OpenPath,
                                        Close,       DeviceInfo, Write,     ReadTimeout,     GetFeature,
                                        SendFeature, CheckNode,  OpenError, IoError};
};

// One may stand in for another for a while: the one it replaced comes back.
FakeHidapi::FakeHidapi() : replaced_(g_current) {
    // Records the predecessor before taking its place, so the destructor can hand control back.
    g_current = this;
    UseHidapiCalls(&FakeCalls::kTable);
}

FakeHidapi::~FakeHidapi() {
    // Lets any write the device still holds finish before the fake goes away.
    device_.release();
    g_current = replaced_;
    // Only the outermost fake detaches the table. An inner fake leaves it installed, and it then
    // reaches the restored current().
    if (!g_current) UseHidapiCalls(nullptr);
}

// Only valid while some fake is alive; otherwise g_current is null.
FakeHidapi& FakeHidapi::current() { return *g_current; }

void FakeHidapi::add(FakeHidDevice device) {
    std::lock_guard hold(mutex_);
    devices_.push_back(std::move(device));
}

// Returns a copy taken under the lock, so a caller can iterate over it while the backend keeps
// opening paths.
std::vector<std::string> FakeHidapi::opened() {
    std::lock_guard hold(mutex_);
    return opened_;
}

}  // namespace vz_hidapi
