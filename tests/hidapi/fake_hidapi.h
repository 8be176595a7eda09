// A hidapi library standing in for the real one, as the backend's table of
// library calls: the devices it lists, which of them open, and what the
// open ones do. It answers as hidapi on hidraw does where that matters:
// product id 0 in an enumeration means any product, strings and even paths
// may be null, and a write blocks as long as the kernel holds it.
#pragma once

#include <hidapi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hidapi/hidapi_calls.h"
#include "tests/hidapi/fake_device.h"

namespace vz_hidapi {

struct FakeHidDevice {
    std::optional<std::string> path;  // nullopt: hidapi lists it with a null path
    std::uint16_t vendorId = 0x0483;
    std::uint16_t productId = 0x0000;
    std::uint32_t openError = 0;  // 0: it opens; else why not (5: access denied)
};

class FakeHidapi {
public:
    // Puts this library in the backend's place until destroyed.
    FakeHidapi();
    ~FakeHidapi();
    FakeHidapi(const FakeHidapi&) = delete;
    FakeHidapi& operator=(const FakeHidapi&) = delete;

    void add(FakeHidDevice device);
    // The reports of every device that opens go to this one.
    FakeDevice& device() { return device_; }
    // Every path hidapi was asked to open, in order.
    std::vector<std::string> opened();

    static FakeHidapi& current();

private:
    friend struct FakeCalls;
    FakeHidapi* replaced_;
    std::mutex mutex_;
    std::vector<FakeHidDevice> devices_;
    std::vector<std::string> opened_;
    FakeDevice device_;
};

}  // namespace vz_hidapi
