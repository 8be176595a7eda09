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

// Linking a device that another program's job has sends it nothing: a
// status command in the middle of that job's transfer would make the device
// drop the transfer. The device shows as in use, device changes ask it
// nothing either, every job is refused as busy, and once that job has
// ended a job button asks the mode and the job runs.
TEST_F(DeviceJobLockTest, ALinkAsksNothingOfADeviceThatAnotherProgramsJobHas) {
    PlugDevice();
    bus.holdJobLockElsewhere(kDevicePath, true);
    OpenMainDialog();
    ui.pumpPosted();
    WaitForListener();
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
    EXPECT_EQ(ui.text(dlg, res::kModeText), "IN USE BY ANOTHER PROGRAM");

    ui.send(dlg, plat::kMsgDeviceChange, 7);
    EXPECT_TRUE(device->reports().empty()) << "a device change while busy";
    EXPECT_EQ(ui.text(dlg, res::kModeText), "IN USE BY ANOTHER PROGRAM");

    for (int button : kJobButtons) {
        SCOPED_TRACE(testing::Message() << "button " << button);
        ui.expectBox(kBusy);
        EXPECT_EQ(ui.command(dlg, button), 0);
        EXPECT_TRUE(ui.pendingExpectations().empty());
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(ui.fileDialogs().empty());
        EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
    }

    // That job has ended: the next press asks the mode, under the lock, and runs.
    bus.holdJobLockElsewhere(kDevicePath, false);
    std::vector<bool> heldAtReport;
    device->setWritePolicy([&](int, const std::uint8_t*) {
        heldAtReport.push_back(bus.isJobLockHeld(kDevicePath));
        return sim::WriteBehaviour{};
    });
    ui.expectBox("Delete ALL User Data ?\nThe VUZUZOD holds no user points.", plat::kAnswerCancel);
    EXPECT_EQ(ui.command(dlg, res::kEraseUserDataButton), 1);
    EXPECT_TRUE(ui.pendingExpectations().empty());
    const std::vector<std::uint8_t> codes = CommandCodes(device->reports());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], sim::Vuzuzod::kCmdGetStatus);
    EXPECT_EQ(heldAtReport, std::vector<bool>(heldAtReport.size(), true));
    EXPECT_EQ(ui.text(dlg, res::kModeText), "USER DATA MODE");
    EXPECT_FALSE(bus.isJobLockHeld(kDevicePath));
}

// The link's own status read holds the device's job lock, so that no other
// program's job starts in the middle of it; the lock is free again after.
TEST_F(DeviceJobLockTest, TheLinksStatusReadHoldsTheLock) {
    PlugDevice();
    std::vector<bool> heldAtReport;
    device->setWritePolicy([&](int, const std::uint8_t*) {
        heldAtReport.push_back(bus.isJobLockHeld(kDevicePath));
        return sim::WriteBehaviour{};
    });
    OpenMainDialog();
    ui.pumpPosted();
    WaitForListener();
    // The status, then the gauge's count: each sent under the lock.
    EXPECT_EQ(CommandCodes(device->reports()),
              (std::vector<std::uint8_t>{sim::Vuzuzod::kCmdGetStatus, sim::Vuzuzod::kCmdRead}));
    EXPECT_EQ(heldAtReport, (std::vector<bool>{true, true}));
    EXPECT_FALSE(bus.isJobLockHeld(kDevicePath));
    EXPECT_EQ(ui.text(dlg, res::kModeText), "USER DATA MODE");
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
