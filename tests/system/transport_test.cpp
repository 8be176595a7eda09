// The report transport: completion polling, cancel and the single retry.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_state.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

using Kind = sim::WriteBehaviour::Kind;

class TransportTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        PlugDevice();
        ASSERT_TRUE(vz::FindAndOpenDevice());
        report[1] = 0x5A;
        allowViolations = true;  // the device sees raw reports here, not commands
    }
    bool Write(std::uint32_t polls) {
        return vz::WriteReport(vz::g_app.hDevice, report, vz::kReportSize, &cbWritten, polls);
    }
    std::size_t OneMsSleeps() {
        auto all = Sleeps();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), 1u));
    }
    std::uint8_t report[vz::kReportSize] = {};
    std::uint32_t cbWritten = 0;
};

struct PollCase {
    const char* name;
    sim::WriteBehaviour first;   // the first attempt
    sim::WriteBehaviour second;  // the retry, if any
    std::uint32_t polls;
    bool result;
    std::size_t sleeps;
    int attempts;
    std::size_t received;
};

TEST_F(TransportTest, PollsCancelsAndRetriesOnce) {
    const PollCase cases[] = {
        {"done at once", {Kind::AtOnce}, {}, 1000, true, 0, 1, 1},
        {"done on the 1st poll", {Kind::AfterPolls, 1}, {}, 1000, true, 0, 1, 1},
        {"done on the 7th poll", {Kind::AfterPolls, 7}, {}, 1000, true, 6, 1, 1},
        {"done on the last poll", {Kind::AfterPolls, 50}, {}, 50, true, 49, 1, 1},
        {"one poll too late, retry at once", {Kind::AfterPolls, 51}, {Kind::AtOnce}, 50, true, 50, 2, 1},
        {"never, retry done on 3rd poll", {Kind::Never}, {Kind::AfterPolls, 3}, 50, true, 52, 2, 1},
        {"never twice", {Kind::Never}, {Kind::Never}, 50, false, 100, 2, 0},
        {"completion reports an error", {Kind::CompleteWithError}, {Kind::CompleteWithError}, 50, false, 100, 2, 0},
        {"poll count 0", {Kind::Never}, {Kind::Never}, 0, false, 0, 2, 0},
        {"poll count 0, retry at once", {Kind::Never}, {Kind::AtOnce}, 0, true, 0, 2, 1},
        {"fails at once: no retry", {Kind::FailAtOnce}, {Kind::AtOnce}, 1000, false, 0, 1, 0},
        {"retry fails at once", {Kind::Never}, {Kind::FailAtOnce}, 10, false, 10, 2, 0},
        {"went through during the cancel: no retry", {Kind::CompletesDuringCancel}, {Kind::AtOnce}, 50, true, 50, 1,
         1},
        {"poll count 0, went through during the cancel", {Kind::CompletesDuringCancel}, {Kind::AtOnce}, 0, true, 0, 1,
         1},
        {"retry went through during its cancel", {Kind::Never}, {Kind::CompletesDuringCancel}, 10, true, 20, 2, 1},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearReports();
        ClearSleeps();
        device->setWritePolicy([&c](int attempt, const std::uint8_t*) { return attempt == 0 ? c.first : c.second; });
        EXPECT_EQ(Write(c.polls), c.result);
        EXPECT_EQ(OneMsSleeps(), c.sleeps);
        EXPECT_EQ(device->writeAttempts(), c.attempts);
        EXPECT_EQ(device->reports().size(), c.received);
    }
}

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
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::CompletesDuringCancel}; });
    EXPECT_TRUE(Write(1000));
    EXPECT_EQ(cbWritten, 65u);
    EXPECT_EQ(device->writeAttempts(), 1);
    ASSERT_EQ(device->reports().size(), 1u);
    EXPECT_TRUE(std::equal(report, report + vz::kReportSize, device->reports()[0].begin()));
}

TEST_F(TransportTest, ClosedHandleFailsAtOnceWithoutSleeping) {
    vz::CloseDeviceLink(nullptr);
    ASSERT_FALSE(vz::IsDeviceOpen());
    EXPECT_FALSE(Write(1000));
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_EQ(device->writeAttempts(), 0);
}

TEST_F(TransportTest, FeatureReadReturnsTheDevicesReport) {
    std::uint8_t buffer[vz::kReportSize] = {};
    device->failFeatureReads([](int index) { return index == 1; });
    EXPECT_TRUE(vz::ReadFeatureReport(vz::g_app.hDevice, buffer));
    EXPECT_FALSE(vz::ReadFeatureReport(vz::g_app.hDevice, buffer));
    EXPECT_EQ(device->featureReadCount(), 2);
}

}  // namespace
}  // namespace vztest
