// Command reports, the status reply and the device's mode, pages and the
// address map.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "device/device_link.h"
#include "device/report_transport.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

using Kind = sim::WriteBehaviour::Kind;

// Each test here starts with the simulated device plugged in and opened, so commands reach it
// straight away; the ASSERT stops a test whose device could not be opened before any command is
// sent.
class CommandsTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        PlugDevice();
        ASSERT_TRUE(vz::FindAndOpenDevice());
    }
};

TEST_F(CommandsTest, StatusModeCodeGivesLinkMode) {
    const struct {
        std::uint8_t code;
        vz::LinkMode mode;
    } cases[] = {{12, vz::LinkMode::UserData}, {18, vz::LinkMode::Upgrade},  {0, vz::LinkMode::Unlinked},
                 {13, vz::LinkMode::Unlinked}, {17, vz::LinkMode::Unlinked}, {19, vz::LinkMode::Unlinked},
                 {255, vz::LinkMode::Unlinked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // The mode is reset to Upgrade before every read, so an Unlinked result proves
        // ReadLinkMode wrote it; only code 12 gives UserData and only 18 gives Upgrade, and every
        // other code, including 0 and 255, gives Unlinked.
        vz::g_app.linkMode = vz::LinkMode::Upgrade;
        device->setModeCode(c.code);
        EXPECT_TRUE(vz::ReadLinkMode());
        EXPECT_EQ(vz::g_app.linkMode, c.mode);
    }
    // Seven cases each send one status command, so the reports hold exactly seven CMD_GET_STATUS
    // and nothing else.
    auto codes = CommandCodes(device->reports());
    EXPECT_EQ(codes, std::vector<std::uint8_t>(7, vz::CMD_GET_STATUS));
}

TEST_F(CommandsTest, FailedStatusReadKeepsTheModeAndSaysSo) {
    for (vz::LinkMode before : {vz::LinkMode::UserData, vz::LinkMode::Upgrade}) {
        vz::g_app.linkMode = before;
        // The predicate fails every feature read, so no reply arrives; the mode must stay what it
        // was, checked from both linked modes.
        device->failFeatureReads([](int) { return true; });
        ui.expectBox("Error reading CMD_GET_STATUS reply.");
        EXPECT_FALSE(vz::ReadLinkMode());
        EXPECT_EQ(vz::g_app.linkMode, before);
    }
    auto box = ui.boxes().back();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.flags, plat::kBoxIconExclamation);
    EXPECT_EQ(box.owner, nullptr);
}

TEST_F(CommandsTest, StatusCommandThatCannotBeSentIsSilent) {
    // A send that fails at once makes GetStatus return false with no box and no attempt to read
    // the reply.
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::FailAtOnce}; });
    std::uint8_t status[vz::kReportSize];
    EXPECT_FALSE(vz::GetStatus(status));
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(device->featureReadCount(), 0);
}

TEST_F(CommandsTest, SetPageReport) {
    // 128 is written as 0x80 in byte 2, right after the command code in byte 1; every other byte
    // stays zero.
    ASSERT_TRUE(vz::SetPage(128));
    ASSERT_TRUE(vz::SetPage(0));
    auto reports = device->reports();
    ASSERT_EQ(reports.size(), 2u);
    sim::Report expected{};
    expected[1] = vz::CMD_SET_PAGE;
    expected[2] = 0x80;
    EXPECT_EQ(reports[0], expected);
    expected[2] = 0;
    EXPECT_EQ(reports[1], expected);  // bytes 2-64 all zero

    // With writes that never succeed, SetPage reports its send error in a box and returns false.
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::Never}; });
    ui.expectBox("Error sending CMD_SET_PAGE command.");
    EXPECT_FALSE(vz::SetPage(3));
}

using SetModeTest = SystemTest;

// Switching from UserData mode waits 1000 once, then reads the status, which now says Upgrade; a
// second call already in Upgrade mode neither waits nor needs the switch.
TEST_F(SetModeTest, WaitsOnlyInUserDataMode) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ASSERT_EQ(vz::g_app.linkMode, vz::LinkMode::UserData);
    ASSERT_TRUE(vz::SetMode());
    EXPECT_EQ(Sleeps(), std::vector<std::uint32_t>{1000});
    EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_SETMODE, vz::CMD_GET_STATUS}));
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Upgrade);
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
    EXPECT_EQ(ui.text(dlg, res::kModeText), "UPGRADE MODE");

    ClearSleeps();
    ASSERT_TRUE(vz::SetMode());  // already in upgrade mode: no wait
    EXPECT_TRUE(Sleeps().empty());
}

// A failed send ends SetMode before the wait and the status read; after a good send, a failed
// status read still makes it fail.
TEST_F(CommandsTest, SetModeFailures) {
    vz::g_app.linkMode = vz::LinkMode::UserData;
    device->setWritePolicy([](int, const std::uint8_t*) { return sim::WriteBehaviour{Kind::FailAtOnce}; });
    ui.expectBox("Error sending CMD_SETMODE command.");
    EXPECT_FALSE(vz::SetMode());
    EXPECT_TRUE(Sleeps().empty());  // no wait, no status read
    EXPECT_EQ(device->featureReadCount(), 0);

    // Clearing the policy lets writes succeed again, so only the reply read fails.
    device->setWritePolicy(nullptr);
    device->failFeatureReads([](int) { return true; });
    ui.expectBox("Error reading CMD_GET_STATUS reply.");
    EXPECT_FALSE(vz::SetMode());
}

// Region 0 and the unlisted regions 7 and 255 start at 0x8000, 1 at 0x2000, 2 at 0x4000 and 3 at
// 0x6000; the sum wraps at 16 bits, e.g. 0x2000 + 0xF000 = 0x11000 gives 0x1000.
TEST(RegionAddress, MapsRegionAndOffsetWithWrapAround) {
    const struct {
        std::uint8_t region;
        std::uint16_t offset, address;
    } cases[] = {{0, 0, 0x8000},      {2, 2, 0x4002},      {7, 0x10, 0x8010},  {0, 0x9000, 0x1000},
                 {1, 0xF000, 0x1000}, {1, 0, 0x2000},      {3, 0x1FFF, 0x7FFF}, {255, 0x7FFF, 0xFFFF},
                 {2, 0xC000, 0x0000}};
    // The cast lets the table pass region values outside the named ones, such as 7 and 255.
    for (const auto& c : cases)
        EXPECT_EQ(vz::RegionAddress(static_cast<vz::RegionType>(c.region), c.offset), c.address)
            << "region " << int(c.region) << " offset " << c.offset;
}

}  // namespace
}  // namespace vztest
