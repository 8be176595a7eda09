/*
 * Drives IoQueue directly against a FakeDevice. Each startWrite or startRead returns an id, and
 * collect, wait and cancelFrom act on that id. The queue is built from the device's write and read
 * calls and runs them on its own thread. A write the device holds therefore keeps the writes
 * behind it queued and not yet begun. The tests show that the queue copies write data, that reads
 * put report id zero first and signal their event, that a cancel reaches only the calling thread's
 * operations, and that close lets the call under way finish while it drops the rest.
 * PlaceInputReport, the read's layout step, is checked on its own.
 */
#include "platform/hidapi/io_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "platform/kernel.h"
#include "tests/hidapi/fake_device.h"

namespace vz_hidapi {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kReportSize = 65;
constexpr std::uint32_t kInputSize = 9;

// Byte 0 stays as report id zero, byte 1 carries the command and the last byte is the marker 0x5A,
// so a comparison catches a copy that is cut short or shifted.
Bytes OutputReport(std::uint8_t command) {
    Bytes report(kReportSize, 0);
    report[1] = command;
    report[64] = 0x5A;
    return report;
}

class IoQueueTest : public ::testing::Test {
protected:
    void SetUp() override { event_ = plat::CreateEvent(true, false); }
    void TearDown() override {
        queue_.close();
        plat::CloseEvent(event_);
    }
    bool EventSet() { return plat::WaitForEvents(1, &event_, 0) == 0; }

    FakeDevice device_;  // outlives the queue, whose thread calls it
    // Declared after device_, so it is destroyed first. TearDown also closes it before then.
    IoQueue queue_{device_.writeCall(), device_.readCall(), 10};
    plat::EventHandle event_ = nullptr;
};

TEST_F(IoQueueTest, WriteSendsTheWholeReportAndFinishesWithItsLength) {
    // A write the device takes at once and a delayed write must both finish with the full length.
    for (auto mode : {FakeDevice::Writes::AtOnce, FakeDevice::Writes::Delayed}) {
        device_.setWrites(mode);
        Bytes report = OutputReport(0x21);
        std::uint64_t id = queue_.startWrite(report.data(), kReportSize);
        // Passing true makes collect block until the write has finished.
        IoOutcome outcome = queue_.collect(id, true);
        EXPECT_TRUE(outcome.finished && outcome.ok);
        EXPECT_EQ(outcome.transferred, kReportSize);
        // back() is the latest write the device received.
        EXPECT_EQ(device_.written().back(), report);
    }
}

TEST_F(IoQueueTest, PollingReportsPendingUntilTheWriteIsDone) {
    device_.setWrites(FakeDevice::Writes::Held);
    Bytes report = OutputReport(0x22);
    std::uint64_t id = queue_.startWrite(report.data(), kReportSize);
    // Waits until the call is inside the device, so the poll meets a write that is under way.
    device_.waitForWriteStarts(1);
    // Passing false polls without blocking.
    EXPECT_FALSE(queue_.collect(id, false).finished);
    device_.release();
    EXPECT_TRUE(queue_.collect(id, true).ok);
}

// A wait ends when the write finishes, or with false when its time runs
// out first; either way the outcome is left for collect.
TEST_F(IoQueueTest, WaitEndsWithTheWriteOrItsTimeOutWithoutCollecting) {
    device_.setWrites(FakeDevice::Writes::Held);
    Bytes report = OutputReport(0x23);
    std::uint64_t id = queue_.startWrite(report.data(), kReportSize);
    device_.waitForWriteStarts(1);
    // A zero timeout returns at once and a 20 ms timeout runs out. Both give false while the
    // device holds the write.
    EXPECT_FALSE(queue_.wait(id, 0));
    EXPECT_FALSE(queue_.wait(id, 20));
    EXPECT_FALSE(queue_.collect(id, false).finished);
    // Releases the write from another thread after 20 ms, so the wait with no timeout is what ends
    // it.
    std::thread releaser([this] {
        std::this_thread::sleep_for(20ms);
        device_.release();
    });
    EXPECT_TRUE(queue_.wait(id, plat::kInfinite));
    releaser.join();
    EXPECT_TRUE(queue_.wait(id, 0));  // finished and not yet collected
    IoOutcome outcome = queue_.collect(id, false);
    EXPECT_TRUE(outcome.finished && outcome.ok);
    EXPECT_EQ(outcome.transferred, kReportSize);
    // Collecting the outcome forgets the id, so wait then reports false.
    EXPECT_FALSE(queue_.wait(id, 0));  // collected: unknown now
}

// The device gets the report as it was when the write started, even when
// the caller's buffer changes while the write waits.
TEST_F(IoQueueTest, WriteWorksOnItsOwnCopyOfTheReport) {
    device_.setWrites(FakeDevice::Writes::Held);
    Bytes first = OutputReport(0x01);
    // This write holds the device, so the next one waits in the queue. Its buffer is overwritten
    // before it starts, which shows the copy was taken at startWrite.
    std::uint64_t busy = queue_.startWrite(first.data(), kReportSize);
    Bytes report = OutputReport(0x31);
    std::uint64_t id = queue_.startWrite(report.data(), kReportSize);
    Bytes original = report;
    std::fill(report.begin(), report.end(), std::uint8_t{0xEE});
    device_.release();
    EXPECT_TRUE(queue_.collect(busy, true).ok);
    EXPECT_TRUE(queue_.collect(id, true).ok);
    EXPECT_EQ(device_.written().back(), original);
}

// A write whose call is under way may be with the device already: the
// cancel leaves it to end as its call ends, so that whoever waits for it
// learns whether the report went out. The write queued behind it, which
// never began, is dropped at once and never goes out.
TEST(IoQueueCancelTest, WriteUnderWayEndsAsItsCallEndsAndOneNotBegunIsDropped) {
    struct Case {
        const char* name;
        int callError;  // how the blocking call ends
        bool ok;
        std::uint32_t transferred;
        std::size_t received;
    } cases[] = {
        {"the device takes it after all", 0, true, kReportSize, 1},
        {"the kernel gives up on it", static_cast<int>(plat::kErrorDeviceNotConnected), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice device;
        IoQueue queue{device.writeCall(), device.readCall(), 10};
        device.setWrites(FakeDevice::Writes::Held);
        // Sets how the held call ends once it is released: 0 means it succeeds, anything else is
        // returned as the error.
        device.failWrites(c.callError);
        Bytes report = OutputReport(0x41);
        std::uint64_t underWay = queue.startWrite(report.data(), kReportSize);
        device.waitForWriteStarts(1);
        // Queued behind the held write, so it has not begun.
        std::uint64_t queued = queue.startWrite(report.data(), kReportSize);

        // Both writes came from this thread, so the cancel reaches both of them, but only the
        // queued one ends now.
        queue.cancelFrom(std::this_thread::get_id());
        IoOutcome dropped = queue.collect(queued, false);
        EXPECT_TRUE(dropped.finished);
        EXPECT_FALSE(dropped.ok);
        EXPECT_EQ(dropped.error, plat::kErrorOperationAborted);
        EXPECT_FALSE(queue.collect(underWay, false).finished) << "its call has not come back";

        device.release();
        IoOutcome outcome = queue.collect(underWay, true);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.ok, c.ok);
        // The error is the call's own error, which is 0 when the write succeeds.
        EXPECT_EQ(outcome.error, static_cast<std::uint32_t>(c.callError));
        EXPECT_EQ(outcome.transferred, c.transferred);
        queue.close();
        EXPECT_EQ(device.writeStarts(), 1) << "the dropped write never began";
        EXPECT_EQ(device.written().size(), c.received);
    }
}

// Closing the queue waits for the call under way anyway: the write it
// carries ends with that call's outcome, the one behind it is dropped.
TEST_F(IoQueueTest, CloseGivesTheWriteUnderWayItsOutcomeAndDropsTheRest) {
    device_.setWrites(FakeDevice::Writes::Held);
    Bytes report = OutputReport(0x42);
    std::uint64_t underWay = queue_.startWrite(report.data(), kReportSize);
    device_.waitForWriteStarts(1);
    std::uint64_t queued = queue_.startWrite(report.data(), kReportSize);
    // close runs on its own thread because it waits for the held call. The queued write is dropped
    // without waiting for that call.
    std::thread closer([&] { queue_.close(); });
    // The dropped write can be collected even though the device has not been released yet.
    EXPECT_EQ(queue_.collect(queued, true).error, plat::kErrorOperationAborted);
    EXPECT_FALSE(queue_.collect(underWay, false).finished);
    device_.release();
    closer.join();
    // The outcome of the write under way can still be collected after close.
    IoOutcome outcome = queue_.collect(underWay, true);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.transferred, kReportSize);
    EXPECT_EQ(device_.written().size(), 1u);
}

TEST_F(IoQueueTest, CancelLeavesOtherThreadsOperationsAlone) {
    device_.setWrites(FakeDevice::Writes::Held);
    Bytes report = OutputReport(0x51);
    std::uint64_t id = 0;
    // The write is started on a thread that has ended, so this thread's cancel does not own it.
    std::thread([&] { id = queue_.startWrite(report.data(), kReportSize); }).join();
    device_.waitForWriteStarts(1);
    queue_.cancelFrom(std::this_thread::get_id());
    EXPECT_FALSE(queue_.collect(id, false).finished);
    device_.release();
    EXPECT_TRUE(queue_.collect(id, true).ok);
}

TEST_F(IoQueueTest, ReadPutsReportIdZeroBeforeTheDataAndSetsItsEvent) {
    std::array<std::uint8_t, kInputSize> buffer{};
    // Filled with 0xCC so any byte the read does not write shows up.
    buffer.fill(0xCC);
    std::uint64_t id = queue_.startRead(buffer.data(), kInputSize, event_);
    device_.sendInput({1, 2, 3, 4, 5, 6, 7, 8});
    // The read's event is set when it finishes. Index 0 means it was signalled within the 5 s.
    ASSERT_EQ(plat::WaitForEvents(1, &event_, 5000), 0u);
    IoOutcome outcome = queue_.collect(id, false);
    EXPECT_TRUE(outcome.finished && outcome.ok);
    EXPECT_EQ(outcome.transferred, kInputSize);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, kInputSize>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(IoQueueTest, CancelledReadFailsAtOnceLeavesItsBufferAloneAndLosesNoReport) {
    std::array<std::uint8_t, kInputSize> buffer{};
    buffer.fill(0xCC);
    std::uint64_t id = queue_.startRead(buffer.data(), kInputSize, event_);
    // Waits until the read is blocked in the device before cancelling it.
    device_.waitForReadSlices(1);
    queue_.cancelFrom(std::this_thread::get_id());
    // The cancel sets the event even though no data arrived.
    EXPECT_TRUE(EventSet());
    IoOutcome outcome = queue_.collect(id, false);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, plat::kErrorOperationAborted);

    // Input sent after the cancel is kept for the next read instead of going into the cancelled
    // buffer.
    device_.sendInput({9, 9, 9, 9, 9, 9, 9, 9});
    std::array<std::uint8_t, kInputSize> next{};
    plat::ResetEvent(event_);
    std::uint64_t again = queue_.startRead(next.data(), kInputSize, event_);
    ASSERT_TRUE(queue_.collect(again, true).ok);
    EXPECT_EQ(next, (std::array<std::uint8_t, kInputSize>{0, 9, 9, 9, 9, 9, 9, 9, 9}));
    // The first and last bytes are still 0xCC, so the cancelled read wrote nothing into its
    // buffer.
    EXPECT_EQ(buffer[0], 0xCC);
    EXPECT_EQ(buffer[8], 0xCC);
}

TEST_F(IoQueueTest, CloseFailsAPendingReadSetsItsEventAndEndsTheThread) {
    std::array<std::uint8_t, kInputSize> buffer{};
    std::uint64_t id = queue_.startRead(buffer.data(), kInputSize, event_);
    // Makes sure the read is in the device when close fails it.
    device_.waitForReadSlices(1);
    queue_.close();
    EXPECT_TRUE(EventSet());
    EXPECT_EQ(queue_.collect(id, true).error, plat::kErrorOperationAborted);
    // Nothing runs after the close.
    Bytes report = OutputReport(0x61);
    // A write started after close is aborted at once, and collecting it with a wait does not hang.
    EXPECT_EQ(queue_.collect(queue_.startWrite(report.data(), kReportSize), true).error,
              plat::kErrorOperationAborted);
}

TEST_F(IoQueueTest, FailedReadReportsTheCallsError) {
    std::array<std::uint8_t, kInputSize> buffer{};
    std::uint64_t id = queue_.startRead(buffer.data(), kInputSize, event_);
    // Makes the pending read end with this error.
    device_.failReads(static_cast<int>(plat::kErrorDeviceNotConnected));
    ASSERT_EQ(plat::WaitForEvents(1, &event_, 5000), 0u);
    IoOutcome outcome = queue_.collect(id, false);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, plat::kErrorDeviceNotConnected);
}

TEST_F(IoQueueTest, UnusableBuffersFailAtOnce) {
    std::uint8_t one = 0;
    // A one-byte read buffer and a null write buffer both fail at once with 87, and the read still
    // sets its event.
    EXPECT_EQ(queue_.collect(queue_.startRead(&one, 1, event_), false).error, 87u);
    EXPECT_TRUE(EventSet());
    EXPECT_EQ(queue_.collect(queue_.startWrite(nullptr, kReportSize), false).error, 87u);
}

// Eight bytes fit exactly. Three bytes are padded with zeros, replacing the 0xCC fill. Ten bytes
// are cut to the first eight. Report id 0 always goes first.
TEST(PlaceInputReportTest, PrefixesReportIdZeroAndFitsTheDataToTheReport) {
    struct Case {
        Bytes data;
        Bytes expected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{1, 2, 3}, {0, 1, 2, 3, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        Bytes report(kInputSize, 0xCC);
        // Returns the report size whatever the length of the data.
        EXPECT_EQ(PlaceInputReport(c.data.data(), static_cast<std::uint32_t>(c.data.size()), report.data(), kInputSize),
                  kInputSize);
        EXPECT_EQ(report, c.expected);
    }
}

}  // namespace
}  // namespace vz_hidapi
