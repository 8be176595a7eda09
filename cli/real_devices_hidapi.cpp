#include <hidapi.h>

#include "cli/real_devices.h"
#include "device/device_link.h"
#include "platform/hidapi/hidapi_hid.h"

namespace cli {

namespace {

// hidapi knows a device's ids without opening it: a VUZUZOD that the udev
// rule does not yet open for us is still listed, with a hint.
bool IsVuzuzodPath(const std::string& path) {
    bool found = false;
    hid_device_info* all = hid_enumerate(vz::kVuzuzodVendorId, vz::kVuzuzodProductId);
    for (hid_device_info* info = all; info && !found; info = info->next) found = info->path && path == info->path;
    hid_free_enumeration(all);
    return found;
}

}  // namespace

RealDevices ChooseRealDevices() { return {&vz_hidapi::kHidapiHid, IsVuzuzodPath}; }

}  // namespace cli
