// "Erase All User Data": the confirmation and the count set to 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

constexpr const char* kQuestion = "Delete ALL User Data ?";

using EraseAllUserDataTest = UserPointTest;

TEST_F(EraseAllUserDataTest, OkClearsTheCountAndLeavesTheRecordBytes) {
    Seed(MakeRecords(5));
    auto before = device->userArea();
    ui.expectBox(kQuestion, plat::kAnswerOk);
    Press(res::kEraseUserDataButton);

    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "Delete User Data");
    EXPECT_EQ(ui.boxes()[0].flags, 0x21u);
    EXPECT_EQ(ui.boxes()[0].owner, dlg);

    auto reports = device->reports();
    ASSERT_EQ(CommandCodes(reports),
              (std::vector<std::uint8_t>{vz::CMD_SET_PAGE, vz::CMD_WRITE, 0, vz::CMD_GET_STATUS}));
    EXPECT_EQ(reports[0][2], 128);
    sim::Report header{};
    header[1] = vz::CMD_WRITE;
    header[2] = static_cast<std::uint8_t>(vz::RegionType::UserPoints);
    header[3] = 0x40;
    header[6] = 2;
    EXPECT_EQ(reports[1], header);
    EXPECT_EQ(reports[2][2], 0x00);
    EXPECT_EQ(reports[2][3], 0x00);

    auto after = device->userArea();
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 0);
    EXPECT_TRUE(std::equal(after.begin() + 2, after.end(), before.begin() + 2));

    ui.expectBox("There is no saved user data in VUZUZOD");
    Press(res::kReadUserDataButton);
}

TEST_F(EraseAllUserDataTest, CancelSendsNothing) {
    Seed(MakeRecords(5));
    auto before = device->userArea();
    ui.expectBox(kQuestion, plat::kAnswerCancel);
    Press(res::kEraseUserDataButton);
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(device->userArea(), before);
}

}  // namespace
}  // namespace vztest
