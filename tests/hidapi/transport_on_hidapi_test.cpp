// The system's report transport on this backend's handles, with a device
// that answers the first write only after the transport has stopped
// polling it and cancelled it: the cancel cannot take back a write that
// the kernel already carries, so the transport must learn how it ended.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "device/report_transport.h"
#include "platform/hid.h"
#include "platform/hidapi/hidapi_backend.h"
#include "tests/hidapi/fake_device.h"

// The transport keeps the dialog's windows alive between polls; these
// tests run it without any window.
namespace plat {
void KeepWindowsResponsive() {}
}  // namespace plat

namespace vz_hidapi {
namespace {

using namespace std::chrono_literals;

TEST(TransportOnHidapiTest, WriteCancelledWhileTheKernelHasItIsJudgedByHowItEnded) {
    struct Case {
        const char* name;
        int firstCallError;  // how the first write call ends, 80 ms after it began
        int calls;
    } cases[] = {
        {"the device takes it: sent once, no retry", 0, 1},
        {"the kernel gives up on it: the retry sends it", static_cast<int>(plat::kErrorGeneralFailure), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        plat::FileHandle handle =
            OpenDeviceWithCalls("/dev/hidraw7", device.writeCall(), device.readCall(), 0x0483, 0x0000);
        device.delayNextWrite(80ms, c.firstCallError);
        std::array<std::uint8_t, vz::kReportSize> report{0x00, 0x07, 0x80};
        std::uint32_t cbWritten = 0;
        // 50 polls of at least 1 ms end before the first call comes back; the
        // retry's would outlast it.
        EXPECT_TRUE(vz::WriteReport(handle, report.data(), vz::kReportSize, &cbWritten, 50));
        EXPECT_EQ(cbWritten, vz::kReportSize);
        plat::CloseDevice(handle);
        EXPECT_EQ(device.writeStarts(), c.calls);
        EXPECT_EQ(device.written(), std::vector<Bytes>{Bytes(report.begin(), report.end())});
    }
}

}  // namespace
}  // namespace vz_hidapi
