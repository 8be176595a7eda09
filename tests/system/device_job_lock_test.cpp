// One job at a time on a device across programs: while another program's
// job has the device, every job button is refused before anything is sent;
// this program's own jobs hold the device for exactly their length.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

constexpr const char* kBusy =
    "The VUZUZOD is busy: another program is running a job on it, so nothing was done.\n"
    "Wait until that job has ended, then try again.";

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

class DeviceJobLockTest : public SystemTest {
protected:
    void WaitForWorkerEnd() {
        ASSERT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 5000));
    }
    // Leaves each job at its first question; an empty area has the read
    // job end at its box.
    void ExpectFirstQuestion(int button) {
        if (button == res::kReadUserDataButton)
            ui.expectBox("There is no saved user data in VUZUZOD");
        else if (button == res::kEraseUserDataButton)
            ui.expectBox("Delete ALL User Data ?\nThe VUZUZOD holds no user points.", plat::kAnswerCancel);
        else
            ui.expectFileDialog(std::nullopt);
    }
};

TEST_F(DeviceJobLockTest, EveryJobIsRefusedWhileAnotherProgramHasTheDevice) {
    for (int button : kJobButtons) {
        SCOPED_TRACE(testing::Message() << "button " << button);
        Restart();
        OpenLinked();
        ui.setText(dlg, res::kStatusText, "Finished !");  // an earlier job's outcome
        bus.holdJobLockElsewhere(kDevicePath, true);
        ui.expectBox(kBusy);
        EXPECT_EQ(ui.command(dlg, button), 0);
        ASSERT_EQ(ui.boxes().size(), 1u);
        EXPECT_EQ(ui.boxes()[0].title, "INFORMATION");
        EXPECT_EQ(ui.boxes()[0].owner, dlg);
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(ui.fileDialogs().empty());
        EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "");  // not the last job's "Finished !"
        // The link stands: the user can try again once the other job has ended.
        EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
        for (int id : kJobButtons) EXPECT_TRUE(ui.enabled(dlg, id)) << "button " << id;

        bus.holdJobLockElsewhere(kDevicePath, false);
        ExpectFirstQuestion(button);
        EXPECT_EQ(ui.command(dlg, button), 1);
        if (button == res::kSystemDataButton) WaitForWorkerEnd();
        EXPECT_TRUE(ui.pendingExpectations().empty());
        EXPECT_EQ(ui.pendingFileDialogs(), 0u);
        EXPECT_FALSE(bus.isJobLockHeld(kDevicePath)) << "released when the job ended";
        EXPECT_EQ(vz::g_app.hJobLock, nullptr);
    }
}

// A lock this program may not take (another user's, or something planted
// in its place) may be held: every job is refused as busy, with the lock
// named after the usual words, and nothing is sent.
TEST_F(DeviceJobLockTest, ALockThatCannotBeTakenIsBusyAndNamed) {
    const std::string refusal = "/dev/hidraw7 cannot be opened (Permission denied)";
    for (int button : kJobButtons) {
        SCOPED_TRACE(testing::Message() << "button " << button);
        Restart();
        OpenLinked();
        bus.refuseJobLock(kDevicePath, refusal);
        ui.expectBox(std::string(kBusy) + "\nJob lock: " + refusal);
        EXPECT_EQ(ui.command(dlg, button), 0);
        EXPECT_TRUE(ui.pendingExpectations().empty());
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(ui.fileDialogs().empty());
        EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
        EXPECT_EQ(vz::g_app.hJobLock, nullptr);
        EXPECT_FALSE(bus.isJobLockHeld(kDevicePath));
    }
}

// The claim covers the job's questions too: what the user picks is sent
// to the device the job was started on, with no other job in between.
TEST_F(DeviceJobLockTest, TheDeviceIsHeldForTheWholeJob) {
    for (int button : kJobButtons) {
        SCOPED_TRACE(testing::Message() << "button " << button);
        Restart();
        OpenLinked();
        std::vector<bool> heldAtQuestion;
        ui.onFileDialog([&](const scripted::Ui::FileDialog&) { heldAtQuestion.push_back(bus.isJobLockHeld(kDevicePath)); });
        ui.onBox([&](const scripted::Ui::Box&) { heldAtQuestion.push_back(bus.isJobLockHeld(kDevicePath)); });
        ExpectFirstQuestion(button);
        ui.command(dlg, button);
        if (button == res::kSystemDataButton) WaitForWorkerEnd();
        EXPECT_EQ(heldAtQuestion, std::vector<bool>{true});
        EXPECT_FALSE(bus.isJobLockHeld(kDevicePath));
    }
}

// EXIT while the database job runs stops its worker; the device is free
// again for other programs.
TEST_F(DeviceJobLockTest, StoppingTheDatabaseJobReleasesTheDevice) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    std::atomic<bool> atQuestion{false};
    // The worker stays at its file dialog until it is asked to stop.
    ui.onFileDialog([&](const scripted::Ui::FileDialog&) {
        atQuestion = true;
        while (!vz::g_app.bStopJob) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ui.expectFileDialog(std::nullopt);
    ASSERT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
    ASSERT_TRUE(WaitUntil([&] { return atQuestion.load(); }));
    EXPECT_TRUE(bus.isJobLockHeld(kDevicePath));

    ui.expectBox("The System Data download is still running.\nStop it and exit? The VUZUZOD would then need the "
                 "whole download again.",
                 plat::kAnswerOk);
    // Stopped at its file dialog, the job sent nothing and says nothing more.
    ui.command(dlg, res::kExitButton);
    EXPECT_TRUE(ui.ended(dlg));
    EXPECT_FALSE(bus.isJobLockHeld(kDevicePath));
    EXPECT_EQ(vz::g_app.hJobLock, nullptr);
}

}  // namespace
}  // namespace vztest
