// What the hidapi backend's two halves share: the library's lock and the
// entry points that work on open devices.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/hid.h"
#include "platform/hidapi/io_queue.h"

namespace vz_hidapi {

// The device the program looks for; the udev rule names the same ids.
constexpr std::uint16_t kVuzuzodVendorId = 0x0483;
constexpr std::uint16_t kVuzuzodProductId = 0x0000;

constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorGeneralFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModuleNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorNoMoreItems = 259;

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

void PLAT_HIDCALL GetHidGuid(plat::InterfaceClass* hidClass);
std::uint8_t PLAT_HIDCALL GetAttributes(plat::FileHandle device, plat::HidAttributes* attributes);
std::uint8_t PLAT_HIDCALL SetFeature(plat::FileHandle device, void* report, std::uint32_t length);
std::uint8_t PLAT_HIDCALL GetFeature(plat::FileHandle device, void* report, std::uint32_t length);

}  // namespace vz_hidapi
