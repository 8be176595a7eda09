// The backend's handle calls as the program makes them: a report write
// polled, cancelled and started again with the same record, and the input
// listener's read with its event, its cancel and the close of its handle.
// The handles' reports go to a fake device.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/hid.h"
#include "platform/hidapi/hidapi_backend.h"
#include "platform/kernel.h"
#include "tests/hidapi/fake_device.h"

namespace vz_hidapi {
namespace {

// An output report: byte 0 is the report id and bytes 1 to 64 are data.
constexpr std::uint32_t kReportSize = 65;
// Report id zero followed by the 8 bytes the device sends, matching how reads lay out input.
constexpr std::uint32_t kInputSize = 9;

class HandleIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opens the handle directly over this test's own FakeDevice, with the ids that
        // GetAttributes reports later.
        handle_ = OpenDeviceWithCalls("/dev/hidraw7", device_.writeCall(), device_.readCall(), 0x0483, 0x0000);
        event_ = plat::CreateEvent(true, false);
        // Reads started with io_ signal this event when they finish.
        io_.event = event_;
    }
    void TearDown() override {
        // Releases held writes before the handle is closed, so the close does not wait on a write
        // the device is still holding.
        device_.release();
        if (handle_ != plat::kInvalidFile) plat::CloseDevice(handle_);
        plat::CloseEvent(event_);
    }
    // Keeps the old handle in closed_ so a test can show it is refused, and clears handle_ so
    // TearDown does not close it a second time.
    void close() {
        plat::CloseDevice(handle_);
        closed_ = handle_;
        handle_ = plat::kInvalidFile;
    }
    // A zero timeout only checks the event. A result of 0 is the index of the signalled event.
    bool EventSet() { return plat::WaitForEvents(1, &event_, 0) == 0; }

    FakeDevice device_;
    plat::FileHandle handle_ = plat::kInvalidFile;
    plat::FileHandle closed_ = plat::kInvalidFile;
    plat::EventHandle event_ = nullptr;
    plat::IoRecord io_{};
    std::uint32_t count_ = 0;
};

TEST_F(HandleIoTest, WriteIsPendingThenDoneAndItsOutcomeStaysInTheRecord) {
    // The ids start as 0xFFFF so the checks below prove that GetAttributes wrote them.
    plat::HidAttributes attributes{sizeof attributes, 0xFFFF, 0xFFFF, 0};
    EXPECT_EQ(vz_hidapi::GetAttributes(handle_, &attributes), 1);
    EXPECT_EQ(attributes.vendorId, 0x0483);
    EXPECT_EQ(attributes.productId, 0x0000);

    std::array<std::uint8_t, kReportSize> report{0x00, 0x12};
    // Runs two rounds to show one record can start a new write after its first write was
    // collected.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(plat::StartWrite(handle_, report.data(), kReportSize, &count_, &io_));
        ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
        EXPECT_TRUE(plat::GetIoResult(handle_, &io_, &count_, true));
        EXPECT_EQ(count_, kReportSize);
        count_ = 0;
        // A finished outcome stays in the record, so asking again without waiting gives the same
        // count.
        EXPECT_TRUE(plat::GetIoResult(handle_, &io_, &count_, false)) << "asked again";
        EXPECT_EQ(count_, kReportSize);
    }
    // Counts one report per round, so both writes reached the device.
    EXPECT_EQ(device_.written().size(), 2u);
}

// The cancel reaches only the calling thread's writes. Another thread's
// write under way goes on; this thread's write, queued behind it and not
// yet begun, fails at once, never goes out, and its record serves again.
TEST_F(HandleIoTest, CancelDropsThisThreadsWriteNotYetBegunAndLeavesAnotherThreadsAlone) {
    // Held writes block in the device until release().
    device_.setWrites(FakeDevice::Writes::Held);
    std::array<std::uint8_t, kReportSize> other{0x00, 0x33}, report{0x00, 0x34};
    plat::IoRecord otherIo{};
    std::uint32_t otherCount = 0;
    // The write is started on a thread that then ends, so the cancel below comes from a different
    // thread. The write stays queued after the join.
    std::thread([&] {
        EXPECT_FALSE(plat::StartWrite(handle_, other.data(), kReportSize, &otherCount, &otherIo));
    }).join();
    // Waits until the other write is inside the device call, so this thread's write queues behind
    // it instead of starting.
    device_.waitForWriteStarts(1);

    EXPECT_FALSE(plat::StartWrite(handle_, report.data(), kReportSize, &count_, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    // While the write waits behind the other one, polling reports pending.
    EXPECT_FALSE(plat::GetIoResult(handle_, &io_, &count_, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending);
    EXPECT_TRUE(plat::CancelIo(handle_));
    EXPECT_FALSE(plat::GetIoResult(handle_, &io_, &count_, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
    // The other thread's record is still pending after this thread's cancel.
    EXPECT_FALSE(plat::GetIoResult(handle_, &otherIo, &otherCount, false));
    EXPECT_EQ(plat::LastError(), plat::kErrorIoPending) << "the other thread's write goes on";

    device_.release();
    EXPECT_TRUE(plat::GetIoResult(handle_, &otherIo, &otherCount, true));
    EXPECT_EQ(otherCount, kReportSize);
    // The cancelled record is used again for a fresh write.
    EXPECT_FALSE(plat::StartWrite(handle_, report.data(), kReportSize, &count_, &io_));
    EXPECT_TRUE(plat::GetIoResult(handle_, &io_, &count_, true));
    close();
    // Only the other write and the restarted one reached the device, in that order. The cancelled
    // write never did.
    EXPECT_EQ(device_.written(), (std::vector<Bytes>{Bytes(other.begin(), other.end()),
                                                     Bytes(report.begin(), report.end())}));
    // Once closed, the handle is refused with the same code that hidapi_backend_test expects for a
    // handle that is not open.
    EXPECT_FALSE(plat::GetIoResult(closed_, &io_, &count_, false));
    EXPECT_EQ(plat::LastError(), 6u);
}

TEST_F(HandleIoTest, ListenerReadsAReportThenItsCancelledReadEndsAtOnce) {
    std::array<std::uint8_t, kInputSize> report{};
    EXPECT_FALSE(plat::StartRead(handle_, report.data(), kInputSize, &count_, &io_));
    ASSERT_EQ(plat::LastError(), plat::kErrorIoPending);
    // The device sends 8 bytes. The read puts report id 0 in front, which fills the 9-byte buffer.
    device_.sendInput({0x41, 3, 'a', 'b', 'c', 'd', 'e', 'f'});
    ASSERT_EQ(plat::WaitForEvents(1, &event_, 5000), 0u);
    EXPECT_TRUE(plat::GetIoResult(handle_, &io_, &count_, true));
    EXPECT_EQ(count_, kInputSize);
    EXPECT_EQ(report, (std::array<std::uint8_t, kInputSize>{0, 0x41, 3, 'a', 'b', 'c', 'd', 'e', 'f'}));

    // Resetting the event means EventSet below can only be true if the cancel set it.
    plat::ResetEvent(event_);
    EXPECT_FALSE(plat::StartRead(handle_, report.data(), kInputSize, &count_, &io_));
    // Waits until the new read is under way in the device before cancelling it.
    device_.waitForReadSlices(2);
    EXPECT_TRUE(plat::CancelIo(handle_));
    EXPECT_TRUE(EventSet());
    EXPECT_FALSE(plat::GetIoResult(handle_, &io_, &count_, true));
    EXPECT_EQ(plat::LastError(), plat::kErrorOperationAborted);
}

TEST_F(HandleIoTest, ClosingTheHandleWakesAThreadWaitingForItsRead) {
    std::array<std::uint8_t, kInputSize> report{};
    EXPECT_FALSE(plat::StartRead(handle_, report.data(), kInputSize, &count_, &io_));
    // Starts at the timeout value, so a waiter that never woke can be told apart from one the
    // close woke.
    std::uint32_t woken = plat::kWaitTimeout;
    std::thread waiter([&] { woken = plat::WaitForEvents(1, &event_, 5000); });
    // Makes sure the read is blocked in the device before the handle closes.
    device_.waitForReadSlices(1);
    close();
    waiter.join();
    // Index 0 means the event was signalled, which the close did before the waiter's 5 s ran out.
    EXPECT_EQ(woken, 0u);
}

}  // namespace
}  // namespace vz_hidapi
