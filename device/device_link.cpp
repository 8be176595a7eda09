#include "device/device_link.h"

#include <cstring>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "core/show_link_state.h"
#include "device/input_listener.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace vz {

namespace {

// The path of interface index in set, when it fits the path buffer. An
// interface whose path does not fit is passed over: a cut path would open
// another device, or none.
bool GetInterfacePath(plat::DeviceSetHandle set, std::uint32_t index, char (&path)[kDevicePathSize]) {
    std::uint32_t required = 0;
    plat::GetDeviceInterfacePath(set, index, nullptr, 0, &required);
    if (required == 0 || required > kDevicePathSize) return false;
    return plat::GetDeviceInterfacePath(set, index, path, kDevicePathSize, &required);
}

bool IsVuzuzod(plat::FileHandle device) {
    plat::HidAttributes attributes{};
    attributes.size = sizeof attributes;
    return g_app.hidEntries.HidD_GetAttributes(device, &attributes) && attributes.vendorId == kVuzuzodVendorId &&
           attributes.productId == kVuzuzodProductId;
}

// Whether the interface at path is still among the present devices. When
// the devices cannot be listed, the link is given the benefit of the doubt.
bool IsDevicePathPresent(const char* path) {
    plat::InterfaceClass hidClass{};
    g_app.hidEntries.HidD_GetHidGuid(&hidClass);
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&hidClass);
    if (set == plat::kInvalidDeviceSet) return true;
    bool present = false;
    for (std::uint32_t index = 0; !present && plat::EnumDeviceInterface(set, &hidClass, index); ++index) {
        char candidate[kDevicePathSize];
        present = GetInterfacePath(set, index, candidate) && std::strcmp(candidate, path) == 0;
    }
    plat::CloseDeviceSet(set);
    return present;
}

}  // namespace

bool FindAndOpenDevice() {
    plat::InterfaceClass hidClass{};
    g_app.hidEntries.HidD_GetHidGuid(&hidClass);
    plat::DeviceSetHandle set = plat::OpenDeviceSet(&hidClass);
    if (set == plat::kInvalidDeviceSet) {
        ShowErrorBox(plat::Tr("Failed to open handle to HID device set."));
        return false;
    }
    for (std::uint32_t index = 0; plat::EnumDeviceInterface(set, &hidClass, index); ++index) {
        char path[kDevicePathSize];
        if (!GetInterfacePath(set, index, path)) continue;
        plat::FileHandle device = plat::OpenDevicePath(path);
        if (device == plat::kInvalidFile) continue;
        if (IsVuzuzod(device)) {
            g_app.hDevice = device;
            std::memcpy(g_app.devicePath, path, sizeof path);
            plat::CloseDeviceSet(set);
            return true;
        }
        plat::CloseDevice(device);
    }
    plat::CloseDeviceSet(set);
    return false;
}

void CloseDeviceLink(plat::ThreadHandle thread) {
    if (IsDeviceOpen()) {
        plat::CloseDevice(g_app.hDevice);
        g_app.hDevice = plat::kInvalidFile;
        g_app.linkMode = LinkMode::Unlinked;
        g_app.lastModeCode = -1;
        g_app.bDeviceBusy = false;
    }
    if (!thread) return;
    plat::SetEvent(g_app.hShutdownEvent);
    if (plat::WaitForThread(thread, 5000) != 0) ShowErrorBox(plat::Tr("Input thread not exiting in 5 seconds."));
    plat::CloseThread(thread);
    g_app.linkMode = LinkMode::Unlinked;
}

bool IsDeviceOpen() { return g_app.hDevice != plat::kInvalidFile; }

// A linked device that was unplugged and plugged again may come back under
// the same path before we hear of it; its old handle is dead all the same,
// and the listener, whose read failed, has ended.
bool IsLinkAlive() {
    if (!IsDevicePathPresent(g_app.devicePath)) return false;
    std::uint32_t exitCode = 0;
    return g_app.hInputThread && plat::GetThreadExitCode(g_app.hInputThread, &exitCode) &&
           exitCode == plat::kStillActive;
}

}  // namespace vz
