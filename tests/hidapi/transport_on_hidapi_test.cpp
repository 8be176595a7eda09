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

// The transport's wait on this backend's queue: a write that outlasts its
// budget is cancelled, judged by how its call ended, and retried only when
// it did not reach the device; one whose call fails is retried at once.
TEST(TransportOnHidapiTest, WaitOnTheQueueTimesOutCancelsAndRetriesOnce) {
    struct Case {
        const char* name;
        std::chrono::milliseconds firstCallTakes;
        int firstCallError;
        std::uint32_t polls;
        bool sent;
        int calls;
        int received;
    } cases[] = {
        {"done within the budget", 5ms, 0, 1000, true, 1, 1},
        {"the call fails: retried at once", 0ms, static_cast<int>(plat::kErrorGeneralFailure), 1000, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        plat::FileHandle handle =
            OpenDeviceWithCalls("/dev/hidraw7", device.writeCall(), device.readCall(), 0x0483, 0x0000);
        device.delayNextWrite(c.firstCallTakes, c.firstCallError);
        std::array<std::uint8_t, vz::kReportSize> report{0x00, 0x05};
        std::uint32_t cbWritten = 0;
        EXPECT_EQ(vz::WriteReport(handle, report.data(), vz::kReportSize, &cbWritten, c.polls), c.sent);
        plat::CloseDevice(handle);
        EXPECT_EQ(device.writeStarts(), c.calls);
        EXPECT_EQ(static_cast<int>(device.written().size()), c.received);
    }
}

// Both sends fail at the kernel: false after two calls, nothing with the device.
TEST(TransportOnHidapiTest, WriteThatFailsTwiceIsNotSent) {
    FakeDevice device;
    plat::FileHandle handle = OpenDeviceWithCalls("/dev/hidraw7", device.writeCall(), device.readCall(), 0x0483, 0x0000);
    device.failWrites(static_cast<int>(plat::kErrorGeneralFailure));
    std::array<std::uint8_t, vz::kReportSize> report{0x00, 0x05};
    std::uint32_t cbWritten = 0;
    EXPECT_FALSE(vz::WriteReport(handle, report.data(), vz::kReportSize, &cbWritten, 50));
    plat::CloseDevice(handle);
    EXPECT_EQ(device.writeStarts(), 2);
    EXPECT_TRUE(device.written().empty());
}

}  // namespace
}  // namespace vz_hidapi
