// The report transport: the wait for completion, cancel and the single retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/app_state.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

using Kind = sim::WriteBehaviour::Kind;

// Each test runs against a simulated device that is already plugged in and open, and sends a
// single report. Byte 1 of that report is set to 0x5A so a test can check that the device received
// this exact report.
class TransportTest : public SystemTest {
protected:
    // The device must be plugged before FindAndOpenDevice is called, or there is nothing to open.
    // The ASSERT stops the test here if opening fails, so no case runs on a closed link.
    void SetUp() override {
        SystemTest::SetUp();
        PlugDevice();
        ASSERT_TRUE(vz::FindAndOpenDevice());
        report[1] = 0x5A;
        allowViolations = true;  // the device sees raw reports here, not commands
    }
    // The report goes through the handle held in g_app, so a test that closes the link makes this
    // call see the closed handle. polls is the time-out budget. cbWritten receives the byte count
    // the platform reports, not kReportSize.
    bool Write(std::uint32_t polls) {
        return vz::WriteReport(vz::g_app.hDevice, report, vz::kReportSize, &cbWritten, polls);
    }
    std::uint8_t report[vz::kReportSize] = {};
    std::uint32_t cbWritten = 0;
};

using WaitList = std::vector<std::uint32_t>;

// n waits of ms each.
WaitList Slices(std::size_t n, std::uint32_t ms) { return WaitList(n, ms); }

// Joins the wait lists of the two attempts. For example, a 250-poll budget gives {100, 100, 50}
// for the first write and the same again for the retry. a is taken by value, so the caller's list
// is left unchanged.
WaitList operator+(WaitList a, const WaitList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the table: how the device treats each attempt, the budget, and everything the
// transport is expected to do. attempts is at most 2, because there is only one retry.
struct WaitCase {
    const char* name;
    sim::WriteBehaviour first;   // the first attempt
    sim::WriteBehaviour second;  // the retry, if any
    std::uint32_t polls;
    bool result;
    WaitList waits;  // the time-out of each wait, in order
    int repaints;  // between the slices of a wait, never after its last
    int attempts;
    std::size_t received;
};

// The transport waits for the write's completion, the poll budget being its
// time-out (one poll, 1 ms), in slices of at most 100 ms between which the
// windows repaint. It never sleeps.
TEST_F(TransportTest, WaitsForCompletionCancelsAndRetriesOnce) {
    // Traced from the rows: with a budget of 1000, a write that completes at 250 ms waits three
    // 100 ms slices with 2 repaints between them. Never-twice with 1000 waits 10 slices per
    // attempt, giving 20 waits and 18 repaints. A budget of 0 waits not at all but still retries.
    // FailAtOnce on the first attempt ends the write without a retry.
    const WaitCase cases[] = {
        {"done at once: no wait", {Kind::AtOnce}, {}, 1000, true, {}, 0, 1, 1},
        {"done at the first moment", {Kind::AfterPolls, 1}, {}, 1000, true, {100}, 0, 1, 1},
        {"done after 7 ms", {Kind::AfterPolls, 7}, {}, 1000, true, {100}, 0, 1, 1},
        {"done after 250 ms, in the third slice", {Kind::AfterPolls, 250}, {}, 1000, true, {100, 100, 100}, 2, 1, 1},
        {"done as the budget ends", {Kind::AfterPolls, 50}, {}, 50, true, {50}, 0, 1, 1},
        {"1 ms too late, retry at once", {Kind::AfterPolls, 51}, {Kind::AtOnce}, 50, true, {50}, 0, 2, 1},
        {"1 ms too late in the last slice", {Kind::AfterPolls, 1001}, {Kind::AtOnce}, 1000, true, Slices(10, 100), 9,
         2, 1},
        {"never, retry done after 3 ms", {Kind::Never}, {Kind::AfterPolls, 3}, 50, true, {50, 50}, 0, 2, 1},
        {"never twice", {Kind::Never}, {Kind::Never}, 50, false, {50, 50}, 0, 2, 0},
        {"never twice, budget of a command", {Kind::Never}, {Kind::Never}, 1000, false, Slices(20, 100), 18, 2, 0},
        {"a budget that is no whole number of slices", {Kind::Never}, {Kind::Never}, 250, false,
         WaitList{100, 100, 50} + WaitList{100, 100, 50}, 4, 2, 0},
        {"completion reports an error: retried at once", {Kind::CompleteWithError}, {Kind::CompleteWithError}, 50,
         false, {50, 50}, 0, 2, 0},
        {"error, then the retry goes through", {Kind::CompleteWithError}, {Kind::AtOnce}, 1000, true, {100}, 0, 2, 1},
        {"poll count 0: no wait", {Kind::Never}, {Kind::Never}, 0, false, {}, 0, 2, 0},
        {"poll count 0, retry at once", {Kind::Never}, {Kind::AtOnce}, 0, true, {}, 0, 2, 1},
        {"fails at once: no retry", {Kind::FailAtOnce}, {Kind::AtOnce}, 1000, false, {}, 0, 1, 0},
        {"retry fails at once", {Kind::Never}, {Kind::FailAtOnce}, 10, false, {10}, 0, 2, 0},
        {"went through during the cancel: no retry", {Kind::CompletesDuringCancel}, {Kind::AtOnce}, 50, true, {50},
         0, 1, 1},
        {"poll count 0, went through during the cancel", {Kind::CompletesDuringCancel}, {Kind::AtOnce}, 0, true, {},
         0, 1, 1},
        {"retry went through during its cancel", {Kind::Never}, {Kind::CompletesDuringCancel}, 10, true, {10, 10}, 0,
         2, 1},
    };
    // The repaint counter is never reset, so each case compares against its value before the case.
    // The policy captures c by reference: attempt 0 takes first, and any later attempt takes
    // second.
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearReports();
        ClearSleeps();
        int repaintsBefore = ui.keptResponsiveCount();
        device->setWritePolicy([&c](int attempt, const std::uint8_t*) { return attempt == 0 ? c.first : c.second; });
        EXPECT_EQ(Write(c.polls), c.result);
        EXPECT_EQ(Waits(), c.waits);
        EXPECT_TRUE(Sleeps().empty());
        EXPECT_EQ(device->writeAttempts(), c.attempts);
        EXPECT_EQ(device->reports().size(), c.received);
        EXPECT_EQ(ui.keptResponsiveCount() - repaintsBefore, c.repaints);
    }
}

// The third field of WriteBehaviour is the byte count the platform reports, so cbWritten follows
// it (65, then 64). The last check reads the marker byte from the first report received.
TEST_F(TransportTest, ReportsTheBytesThePlatformWrote) {
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::AfterPolls, 2, 65}; });
    ASSERT_TRUE(Write(1000));
    EXPECT_EQ(cbWritten, 65u);
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::AtOnce, 0, 64}; });
    ASSERT_TRUE(Write(1000));
    EXPECT_EQ(cbWritten, 64u);
    ASSERT_EQ(device->reports().size(), 2u);
    EXPECT_EQ(device->reports()[0][1], 0x5A);
}

// The cancel came too late to stop the write: the transport counts it as
// sent, with the platform's byte count, and the device has it exactly once.
TEST_F(TransportTest, WriteThatWentThroughDuringItsCancelIsNotSentAgain) {
    // Every attempt completes during its cancel. One attempt, the platform's 65 bytes, and a
    // stored report identical byte for byte to the one sent all show that the write was counted as
    // sent.
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::CompletesDuringCancel}; });
    EXPECT_TRUE(Write(1000));
    EXPECT_EQ(cbWritten, 65u);
    EXPECT_EQ(device->writeAttempts(), 1);
    ASSERT_EQ(device->reports().size(), 1u);
    EXPECT_TRUE(std::equal(report, report + vz::kReportSize, device->reports()[0].begin()));
}

// Closing the fixture's link first means Write fails before any attempt reaches the device, with
// no wait and no sleep.
TEST_F(TransportTest, ClosedHandleFailsAtOnceWithoutWaiting) {
    vz::CloseDeviceLink(nullptr);
    ASSERT_FALSE(vz::IsDeviceOpen());
    EXPECT_FALSE(Write(1000));
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(Waits().empty());
    EXPECT_EQ(device->writeAttempts(), 0);
}

// The predicate fails only read index 1, so the first read succeeds and the second fails. A count
// of 2 shows that the failing read still reached the device.
TEST_F(TransportTest, FeatureReadReturnsTheDevicesReport) {
    std::uint8_t buffer[vz::kReportSize] = {};
    device->failFeatureReads([](int index) { return index == 1; });
    EXPECT_TRUE(vz::ReadFeatureReport(vz::g_app.hDevice, buffer));
    EXPECT_FALSE(vz::ReadFeatureReport(vz::g_app.hDevice, buffer));
    EXPECT_EQ(device->featureReadCount(), 2);
}

}  // namespace
}  // namespace vztest
