// What the hidapi backend's two halves share: the library's lock and the
// entry points that work on open devices.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/hidapi/io_queue.h"

namespace vz_hidapi {

// The device the program looks for; the udev rule names the same ids.
constexpr std::uint16_t kVuzuzodVendorId = 0x0483;
constexpr std::uint16_t kVuzuzodProductId = 0x0000;


// hidapi keeps its last error for enumerating and opening in one global
// string: every call that may set it is made under this lock. Nothing else
// is locked while it is held.
std::mutex& HidapiLock();

// Why a device path could not be opened: not found, access denied, or a
// general failure.
std::uint32_t OpenErrorFor(const std::string& path);
// Why I/O on an open device path failed: its node gone, or a general failure.
std::uint32_t IoErrorFor(const std::string& path);

// An open handle whose reports go through the given calls instead of a
// hidapi device; feature reports fail on it. OpenDevicePath's handles are
// the same but for their hidapi devices.
plat::FileHandle OpenDeviceWithCalls(std::string path, IoQueue::WriteCall write, IoQueue::ReadCall read,
                                     std::uint16_t vendorId, std::uint16_t productId);

// What a device node tells of its access: whether it opens for reading and
// writing (openError when not), and the group other than root's that its
// mode lets read and write ("" when none), with whether this program runs
// in that group.
struct NodeAccess {
    bool opens = false;
    std::uint32_t openError = 0;
    std::string group;
    bool inGroup = false;
};
NodeAccess LookAtNodeAccess(const std::string& path);

void PLAT_HIDCALL GetHidGuid(plat::InterfaceClass* hidClass);
std::uint8_t PLAT_HIDCALL GetAttributes(plat::FileHandle device, plat::HidAttributes* attributes);
std::uint8_t PLAT_HIDCALL SetFeature(plat::FileHandle device, void* report, std::uint32_t length);
std::uint8_t PLAT_HIDCALL GetFeature(plat::FileHandle device, void* report, std::uint32_t length);

}  // namespace vz_hidapi

// The library and device set calls (hidapi_library.cpp), which the
// backend's table (hidapi_device.cpp) hands out beside the handle calls.
namespace vz_hidapi::hid {

plat::LibraryHandle LoadHidLibrary(const char* name);
plat::LibraryEntry FindLibraryEntry(plat::LibraryHandle library, const char* name);
void FreeHidLibrary(plat::LibraryHandle library);
plat::DeviceSetHandle OpenDeviceSet(const plat::InterfaceClass* interfaceClass);
bool EnumDeviceInterface(plat::DeviceSetHandle set, const plat::InterfaceClass* interfaceClass, std::uint32_t index);
bool GetDeviceInterfacePath(plat::DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize);
void CloseDeviceSet(plat::DeviceSetHandle set);
// The USB devices below HID (usb_devices.cpp), through libudev.
bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, plat::UsbDeviceVisitor visit, void* context);

}  // namespace vz_hidapi::hid
