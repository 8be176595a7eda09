// The calls the backend makes into the hidapi library, and its looks at a
// device node, as one table: the library's own unless a test puts in its
// own, so the backend meets the library's odd answers (null strings, a
// node it may not open, a write the kernel holds for seconds) without a
// device.
#pragma once

#include <hidapi.h>

#include <cstddef>
#include <cstdint>

namespace vz_hidapi {

struct HidapiCalls {
    int (*init)();
    int (*exit)();
    hid_device_info* (*enumerate)(unsigned short vendorId, unsigned short productId);
    void (*freeEnumeration)(hid_device_info* devices);
    hid_device* (*openPath)(const char* path);
    void (*close)(hid_device* device);
    hid_device_info* (*deviceInfo)(hid_device* device);
    int (*write)(hid_device* device, const unsigned char* data, std::size_t length);
    int (*readTimeout)(hid_device* device, unsigned char* data, std::size_t length, int milliseconds);
    int (*getFeature)(hid_device* device, unsigned char* data, std::size_t length);
    int (*sendFeature)(hid_device* device, const unsigned char* data, std::size_t length);
    // 0 when path is a hidraw node that hidapi may be handed; else the
    // error that opening it reports.
    std::uint32_t (*checkNode)(const char* path);
    // Why opening path failed: not found, access denied, or a general failure.
    std::uint32_t (*openError)(const char* path);
    // Why I/O on an open path failed: its node gone, or a general failure.
    std::uint32_t (*ioError)(const char* path);
};

const HidapiCalls& Hidapi();
// Null puts the library's own calls back.
void UseHidapiCalls(const HidapiCalls* calls);

}  // namespace vz_hidapi
