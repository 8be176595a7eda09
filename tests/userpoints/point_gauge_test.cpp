// The point gauge of the main dialog: the device's count as soon as it
// links, without a word on the status line; a device in upgrade mode, whose
// points cannot be read until it is re-plugged, says so.
#include <gtest/gtest.h>

#include "core/show_point_gauge.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

class PointGaugeTest : public SystemTest {
protected:
    // Opens the dialog on a device whose area holds this count and records.
    void OpenOn(std::uint16_t count, const Records& records, std::uint8_t mode = sim::Vuzuzod::kModeUserData) {
        PlugDevice();
        device->setModeCode(mode);
        device->setUserArea(AreaImage(count, records));
        OpenMainDialog();
        ui.pumpPosted();
        WaitForListener();
    }
};

TEST_F(PointGaugeTest, TheCountShowsRightAfterStart) {
    struct Case {
        std::uint16_t count;
        const char* gauge;
        int position;
    } cases[] = {
        {5, "5 of 819 user points", 0},
        {0, "0 of 819 user points", 0},
        {410, "410 of 819 user points", 50},
        {819, "819 of 819 user points", 100},
        {820, "", 0},  // beyond the area: no count to believe
    };
    for (const Case& c : cases) {
        Restart();
        OpenOn(c.count, MakeRecords(c.count <= 819 ? c.count : 819));
        EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), c.gauge) << c.count;
        EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), c.position) << c.count;
        // Read as the link's own business: no caption, no bar, no box.
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "") << c.count;
        EXPECT_TRUE(ui.textHistory(dlg, res::kStatusText).empty()) << c.count;
        EXPECT_EQ(ui.progressPosition(dlg, res::kProgressBar), 0) << c.count;
        EXPECT_TRUE(ui.boxes().empty()) << c.count;
        EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked") << c.count;
        // The status, then the count's two bytes.
        EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_GET_STATUS, vz::CMD_READ}));
    }
}

TEST_F(PointGaugeTest, InUpgradeModeTheGaugeSaysToReplugAndNothingIsRead) {
    OpenOn(5, MakeRecords(5), sim::Vuzuzod::kModeUpgrade);
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), vz::kGaugeReplugText);
    EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), 0);
    EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_GET_STATUS}));

    // Re-plugged, back in user data mode: the count shows again.
    bus.unplug(kDevicePath);
    ui.pumpPosted();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "");
    device->setModeCode(sim::Vuzuzod::kModeUserData);
    bus.plug(device, kDevicePath);
    ui.pumpPosted();
    WaitForListener();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "5 of 819 user points");
}

// A count that cannot be read leaves the gauge empty and says nothing: the
// jobs, when pressed, meet the fault and tell it.
TEST_F(PointGaugeTest, ACountThatCannotBeReadLeavesTheGaugeEmptyWithoutABox) {
    PlugDevice();
    device->setUserArea(AreaImage(5, MakeRecords(5)));
    device->failFeatureReads([](int readIndex) { return readIndex >= 1; });  // the status answers
    OpenMainDialog();
    ui.pumpPosted();
    WaitForListener();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "");
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "");
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
}

// The jobs show the count they read; nothing more is read after them.
TEST_F(PointGaugeTest, AfterAJobTheGaugeShowsWhatTheJobRead) {
    OpenOn(3, MakeRecords(3));
    device->clearReports();
    ui.expectBox("Delete ALL User Data ?\nAll 3 user points will be lost.", plat::kAnswerCancel);
    ui.command(dlg, res::kEraseUserDataButton);
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "3 of 819 user points");
    EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_READ}));

    // A count beyond the area is no count to show: the refused job leaves
    // the gauge empty.
    device->setUserArea(AreaImage(900, MakeRecords(819)));
    device->clearReports();
    ui.expectBox("The VUZUZOD reports 900 user points, more than the 819 it can hold. Nothing was read.");
    ui.command(dlg, res::kReadUserDataButton);
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "");
    EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_READ}));
}

}  // namespace
}  // namespace vztest
