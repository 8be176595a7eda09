// "Erase All User Data": the confirmation and the count set to 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_state.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

// The count of 5 matches the five records each test seeds.
constexpr const char* kQuestion = "Delete ALL User Data ?\nAll 5 user points will be lost.";

using EraseAllUserDataTest = UserPointTest;

TEST_F(EraseAllUserDataTest, OkClearsTheCountAndLeavesTheRecordBytes) {
    Seed(MakeRecords(5));
    // Snapshot of the area, used to show that only the count bytes change.
    auto before = device->userArea();
    ui.expectBox(kQuestion, plat::kAnswerOk);
    Press(res::kEraseUserDataButton);

    // Only the question box appears; an OK erase shows no further box.
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "Delete User Data");
    EXPECT_EQ(ui.boxes()[0].flags, 0x121u);  // OK and Cancel, the question mark, Cancel the default
    EXPECT_EQ(ui.boxes()[0].owner, dlg);

    auto reports = device->reports();
    // The count, read for the question, then the erase.
    ASSERT_EQ(CommandCodes(reports),
              (std::vector<std::uint8_t>{vz::CMD_READ, vz::CMD_SET_PAGE, vz::CMD_WRITE, 0, vz::CMD_GET_STATUS}));
    // Drops the count read, so the reports left start with the page selection.
    reports.erase(reports.begin());
    EXPECT_EQ(reports[0][2], 128);
    sim::Report header{};
    header[1] = vz::CMD_WRITE;
    header[2] = static_cast<std::uint8_t>(vz::RegionType::UserPoints);
    header[3] = 0x40;
    header[6] = 2;
    // The write header is compared in full, with every byte not set here expected to be zero.
    EXPECT_EQ(reports[1], header);
    // The data report after the header carries the new count, zero, in its first two data bytes.
    EXPECT_EQ(reports[2][2], 0x00);
    EXPECT_EQ(reports[2][3], 0x00);

    auto after = device->userArea();
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 0);
    // Every byte after the count is unchanged: an erase clears the count and leaves the record
    // bytes in place.
    EXPECT_TRUE(std::equal(after.begin() + 2, after.end(), before.begin() + 2));

    // Reading afterwards reports no saved data, showing that the device now reads a count of zero.
    ui.expectBox("There is no saved user data in VUZUZOD");
    Press(res::kReadUserDataButton);
}

TEST_F(EraseAllUserDataTest, CancelWritesNothing) {
    Seed(MakeRecords(5));
    auto before = device->userArea();
    ui.expectBox(kQuestion, plat::kAnswerCancel);
    Press(res::kEraseUserDataButton);
    // After a cancel, the count read done for the question is the only report the device gets.
    EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_READ});
    EXPECT_EQ(device->userArea(), before);
}

TEST_F(EraseAllUserDataTest, TheQuestionSaysWhatWouldBeLost) {
    const struct {
        std::uint16_t count;
        const char* second;
    } cases[] = {
        {0, "The VUZUZOD holds no user points."},
        {1, "All 1 user points will be lost."},
        {819, "All 819 user points will be lost."},
        {820, "The VUZUZOD's count of user points (820) is beyond what it can hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Restart();
        // An area holding only a count and no records, so the count alone decides the wording of
        // the second line.
        device->setUserArea(AreaImage(c.count, {}));
        ui.expectBox(std::string("Delete ALL User Data ?\n") + c.second, plat::kAnswerCancel);
        Press(res::kEraseUserDataButton);
    }
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

// A stop asked for while the question is open erases nothing and says so.
TEST_F(EraseAllUserDataTest, StopRequestAtTheQuestionErasesNothing) {
    Seed(MakeRecords(5));
    const auto before = device->userArea();
    // The flag is set while the question box is open, so the job has to check for a stop after the
    // OK answer.
    ui.onBox([](const scripted::Ui::Box& box) {
        if (box.title == "Delete User Data") vz::g_app.bStopJob = true;
    });
    ui.expectBox(kQuestion, plat::kAnswerOk);
    ui.expectBox("Deleting User Data was stopped. Nothing was deleted.");
    Press(res::kEraseUserDataButton);
    // Nothing past the count read is sent, even though the question was answered OK.
    EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_READ});
    EXPECT_EQ(device->userArea(), before);
}

}  // namespace
}  // namespace vztest
