// Closing the main dialog between two reports of "Write User Data": it asks
// first; Cancel lets the write go on, OK stops it before the new points
// are counted, says what the device kept, and only then ends the program.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

constexpr const char* kQuestion = "The user point job is still running.\nStop it and exit?";

TEST_F(UserPointTest, CloseDuringTheWriteAsksAndStopsOnlyOnOk) {
    struct Case {
        int answer;
        bool stopped;
    } cases[] = {{plat::kAnswerCancel, false}, {plat::kAnswerOk, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopped ? "OK" : "Cancel");
        Restart();
        const Records kept = MakeRecords(2);
        Seed(kept);
        const Records file = MakeRecords(100, 10);
        const std::string path = (temp / "points.txt").string();
        WriteFileBytes(path, RecordLines(file));
        ui.expectFileDialog(path);
        ui.expectBox(kQuestion, c.answer);
        if (c.stopped) ui.expectBox("The VUZUZOD kept its 2 points; none of the file's points were added.");
        int dataReports = 0;
        device->setWritePolicy([&](int, const std::uint8_t* report) {
            if (report[1] == sim::Vuzuzod::kCmdData && ++dataReports == 5)
                ui.send(dlg, plat::kMsgSysCommand, plat::kSysCommandClose);
            return sim::WriteBehaviour{};
        });
        Press(res::kWriteUserDataButton);

        Records all = kept;
        all.insert(all.end(), file.begin(), file.end());
        EXPECT_EQ(StoredRecords(), c.stopped ? kept : all);
        EXPECT_EQ(ui.ended(dlg), c.stopped);
        // No hold on the session: nothing the device needs whole is being sent.
        EXPECT_TRUE(ui.sessionHolds().empty());
    }
}

}  // namespace
}  // namespace vztest
