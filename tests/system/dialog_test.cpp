// Start-up and the main dialog: the link indicator, device changes, each
// button's guard by the device's mode, and the database worker's life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/start_up.h"
#include "core/app_state.h"
#include "device/device_link.h"
#include "platform/kernel.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};
constexpr const char* kStopQuestion =
    "The System Data download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    "again.";
constexpr const char* kReplug =
    "For more stable communication linkage \n Please re-plugin usb connection\n"
    "(The VUZUZOD stays in upgrade mode after a Software or System Data upgrade.)";

class DialogTest : public SystemTest {
protected:
    void ExpectLinked(bool linked) {
        EXPECT_EQ(ui.text(dlg, res::kLinkText), linked ? "KORVANTE is linked" : "KORVANTE is unlinked");
        for (int id : kJobButtons) EXPECT_EQ(ui.enabled(dlg, id), linked) << "button " << id;
    }
    // Runs the program's entry, which sets the system up itself.
    int RunProgram() {
        plat::CloseEvent(vz::g_app.hShutdownEvent);
        return vz::WinMain(nullptr);
    }
    // A fresh system for the next case of a table.
    void WaitForWorkerEnd() {
        ASSERT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 5000));
    }
};

// --- start-up ---------------------------------------------------------------

TEST_F(DialogTest, StartUpWithoutHidLibrary) {
    bus.setLibraryLoadable(false);
    ui.expectBox("Failed to load HID.DLL.");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(ui.dialogs().empty());
    EXPECT_EQ(ui.boxes()[0].title, "Error");
    EXPECT_EQ(ui.boxes()[0].owner, nullptr);
    EXPECT_EQ(ui.boxes()[0].flags, 0x30u);
}

TEST_F(DialogTest, StartUpWithAMissingEntryPoint) {
    // The program never calls HidD_SetFeature, but needs it all the same.
    bus.setMissingEntry("HidD_SetFeature");
    int loaded = bus.loadedLibraryCount();
    ui.expectBox("Couldn't find one or more HID entry points.");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(ui.dialogs().empty());
    EXPECT_EQ(bus.loadedLibraryCount(), loaded);  // released again
}

TEST_F(DialogTest, StartUpRunsTheDialogAndExitReleasesEverything) {
    PlugDevice();
    int loaded = bus.loadedLibraryCount();
    bool ran = false;
    ui.onModalDialog(res::kMainDialog, [&](plat::WindowHandle window) {
        ran = true;
        dlg = window;
        EXPECT_EQ(ui.caption(window), "Korvante PC software Ver 3.1");
        EXPECT_EQ(ui.icon(window), ui.appIcon());
        EXPECT_EQ(ui.progressRange(window, res::kProgressBar), (std::pair<int, int>{0, 100}));
        ExpectLinked(true);
        WaitForListener();
        EXPECT_EQ(bus.openHandleCount(), 2);  // the commands' handle and the listener's
        ui.command(window, res::kExitButton);
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui.result(dlg), 0);
    EXPECT_TRUE(ui.controlClassesRegistered());
    EXPECT_EQ(ui.loadedIconIds(), std::vector<int>{res::kAppIcon});
    EXPECT_EQ(bus.openHandleCount(), 0);
    EXPECT_EQ(bus.loadedLibraryCount(), loaded);
    dlg = nullptr;
}

// --- the link ---------------------------------------------------------------

TEST_F(DialogTest, OpensUnlinkedWithoutADevice) {
    OpenMainDialog();
    ExpectLinked(false);
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Unlinked);
    // The opening showed the unlinked state before it looked for the device.
    EXPECT_EQ(ui.enableHistory(dlg, res::kFirmwareButton).front(), false);
}

// The toolkit's choice, EXIT, would let Space or a stray Enter end the
// program at once.
TEST_F(DialogTest, FocusStartsOnTheFirstJobButtonOrOnNone) {
    OpenMainDialog();
    EXPECT_EQ(ui.focus(dlg), scripted::Ui::kNoControl);
    for (std::uint8_t code : {sim::Vuzuzod::kModeUserData, sim::Vuzuzod::kModeUpgrade}) {
        Restart();
        OpenLinked(code);
        EXPECT_EQ(ui.focus(dlg), res::kFirmwareButton);
    }
}

TEST_F(DialogTest, LinksADeviceAndShowsItsMode) {
    for (std::uint8_t code : {sim::Vuzuzod::kModeUserData, sim::Vuzuzod::kModeUpgrade}) {
        Restart();
        OpenLinked(code);
        ExpectLinked(true);
        EXPECT_EQ(vz::g_app.linkMode, code == 12 ? vz::LinkMode::UserData : vz::LinkMode::Upgrade);
        EXPECT_EQ(ui.text(dlg, res::kModeText), code == 12 ? "USER DATA MODE" : "UPGRADE MODE");
    }
}

// The link is open but its mode unknown: the dialog says so, a button says
// why it does nothing, and the next device change asks the mode again.
TEST_F(DialogTest, DeviceWhoseStatusCannotBeReadIsAskedAgain) {
    PlugDevice();
    device->failFeatureReads([](int) { return true; });
    ui.expectBox("Error reading CMD_GET_STATUS reply.");
    OpenMainDialog();
    EXPECT_TRUE(vz::IsDeviceOpen());
    ExpectLinked(true);
    EXPECT_EQ(ui.text(dlg, res::kModeText), "MODE NOT READ");
    for (int id : kJobButtons) {
        ui.expectBox("The VUZUZOD did not tell its mode, so nothing was done.\nRe-plug the USB cable and try again.");
        EXPECT_EQ(ui.command(dlg, id), 0);
    }
    EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_GET_STATUS});

    device->failFeatureReads(nullptr);
    plat::NotifyDeviceChange();  // another device comes or goes
    ui.pumpPosted();
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::UserData);
    EXPECT_EQ(ui.text(dlg, res::kModeText), "USER DATA MODE");
    ExpectLinked(true);
}

// A device that answers CMD_SETMODE with a mode code we do not know is sent
// no firmware; the dialog shows the code, and each button says why it does
// nothing.
TEST_F(DialogTest, DeviceThatAnswersAnUnknownModeGetsNothing) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    device->ignoreSetMode(true);
    device->setModeCode(13);  // what it answers from now on
    auto hex = std::filesystem::temp_directory_path() / "vz_dialog_test_firmware.hex";
    {
        std::ofstream(hex) << ":027FFE0002314E\n:00000001FF\n";
    }
    ui.expectFileDialog(hex.string());
    ui.expectBox("Please do NOT unplug the USB cable until the message <Finished!> appears in the display.");
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox("The VUZUZOD did not switch to upgrade mode (it answers mode code 13).\nNothing was sent. Re-plug "
                 "the USB cable and try again.");
    ui.command(dlg, res::kFirmwareButton);
    std::filesystem::remove(hex);
    // The mode asked after the switch's second, and four more times, half a second apart.
    EXPECT_EQ(CommandCodes(device->reports()),
              (std::vector<std::uint8_t>{vz::CMD_SETMODE, vz::CMD_GET_STATUS, vz::CMD_GET_STATUS, vz::CMD_GET_STATUS,
                                         vz::CMD_GET_STATUS, vz::CMD_GET_STATUS}));
    EXPECT_EQ(ui.text(dlg, res::kModeText), "UNKNOWN MODE (code 13)");
    ExpectLinked(true);
    ui.expectBox("The VUZUZOD answers an unknown mode (code 13), so nothing was done.\nRe-plug the USB cable and try "
                 "again.");
    EXPECT_EQ(ui.command(dlg, res::kReadUserDataButton), 0);
    EXPECT_EQ(device->reports().size(), 6u);
}

TEST_F(DialogTest, SkipsOtherDevicesAndTakesTheFirstVuzuzod) {
    bus.addInterface("\\\\?\\hid#keyboard", 0x046D, 0xC31C, false, nullptr);
    bus.addInterface("\\\\?\\hid#mouse", 0x046D, 0xC077, true, nullptr);
    // A path that does not fit the buffer, terminator and all, is passed over, never cut.
    bus.addInterface(std::string(vz::kDevicePathSize, 'p'), 0x0483, 0x0000, true, std::make_shared<sim::Vuzuzod>());
    auto first = std::make_shared<sim::Vuzuzod>();
    auto second = std::make_shared<sim::Vuzuzod>();
    bus.addInterface("\\\\?\\hid#first", 0x0483, 0x0000, true, first);
    bus.addInterface("\\\\?\\hid#second", 0x0483, 0x0000, true, second);
    OpenMainDialog();
    ExpectLinked(true);
    EXPECT_STREQ(vz::g_app.devicePath, "\\\\?\\hid#first");
    EXPECT_EQ(bus.openHandleCount("\\\\?\\hid#mouse"), 0);  // looked at and closed again
    EXPECT_EQ(bus.openHandleCount("\\\\?\\hid#second"), 0);
    // Its status, then the point gauge's count.
    EXPECT_EQ(CommandCodes(first->reports()), (std::vector<std::uint8_t>{vz::CMD_GET_STATUS, vz::CMD_READ}));
}

TEST_F(DialogTest, UnavailableDeviceSetIsReported) {
    bus.setDeviceSetFails(true);
    ui.expectBox("Failed to open handle to HID device set.");
    OpenMainDialog();
    ExpectLinked(false);
}

TEST_F(DialogTest, DeviceChangesFollowThePresenceOfTheDevice) {
    OpenMainDialog();
    ExpectLinked(false);

    PlugDevice();  // plugging in links
    ui.pumpPosted();
    ExpectLinked(true);
    WaitForListener();
    plat::FileHandle linked = vz::g_app.hDevice;

    ui.send(dlg, plat::kMsgDeviceChange, 7);  // the same plug-in reported again
    ExpectLinked(true);
    bus.addInterface("\\\\?\\hid#mouse", 0x046D, 0xC077, true, nullptr);
    ui.send(dlg, plat::kMsgDeviceChange, 7);  // an unrelated device
    ExpectLinked(true);
    EXPECT_EQ(vz::g_app.hDevice, linked);
    // Asked once, as it linked: its mode, and the count for the point gauge.
    EXPECT_EQ(CommandCodes(device->reports()), (std::vector<std::uint8_t>{vz::CMD_GET_STATUS, vz::CMD_READ}));

    bus.unplug(kDevicePath);  // unplugging unlinks
    ui.pumpPosted();
    ExpectLinked(false);
    EXPECT_EQ(ui.text(dlg, res::kModeText), "");
    EXPECT_EQ(bus.openHandleCount(), 0);
    ui.send(dlg, plat::kMsgDeviceChange, 7);
    ExpectLinked(false);

    bus.plug(device, kDevicePath);  // and back
    ui.pumpPosted();
    ExpectLinked(true);
}

TEST_F(DialogTest, ReplugReportedOnlyAfterwardsRenewsTheLink) {
    OpenLinked();
    plat::ThreadHandle oldListener = vz::g_app.hInputThread;
    plat::FileHandle oldDevice = vz::g_app.hDevice;
    bus.unplug(kDevicePath);
    std::uint32_t code = plat::kStillActive;
    ASSERT_TRUE(WaitUntil([&] { return plat::GetThreadExitCode(oldListener, &code) && code != plat::kStillActive; }));
    // The device is back under the same path before the dialog heard of it.
    bus.plug(device, kDevicePath);
    ui.pumpPosted();
    ExpectLinked(true);
    WaitForListener();
    EXPECT_NE(vz::g_app.hDevice, oldDevice);  // the simulator never reuses a handle
    EXPECT_EQ(bus.openHandleCount(), 2);  // the dead handles were closed
    EXPECT_TRUE(vz::SetPage(1));           // and the new one works
}

// --- buttons ----------------------------------------------------------------

// What the user does once a job has started: every job here is left at
// its first question, which shows that it ran.
enum class FirstStep { None, CancelFileDialog, NoUserDataBox, CancelEraseBox };

struct GuardCase {
    int button;
    std::uint8_t mode;
    std::intptr_t result;
    std::vector<std::uint8_t> commands;
    bool refused;
    bool workerStarted;
    FirstStep job;
};

TEST_F(DialogTest, EachButtonIsGuardedByTheMode) {
    using V = std::vector<std::uint8_t>;
    const V readCount{vz::CMD_READ};
    using F = FirstStep;
    const GuardCase cases[] = {
        // Nothing is sent before a file is picked: the mode stays as it was.
        {res::kFirmwareButton, 12, 1, {}, false, false, F::CancelFileDialog},
        {res::kFirmwareButton, 18, 1, {}, false, false, F::CancelFileDialog},
        {res::kSystemDataButton, 12, 1, {}, false, true, F::CancelFileDialog},
        {res::kSystemDataButton, 18, 1, {}, false, true, F::CancelFileDialog},
        {res::kReadUserDataButton, 12, 1, readCount, false, false, F::NoUserDataBox},
        {res::kReadUserDataButton, 18, 0, {}, true, false, F::None},
        {res::kWriteUserDataButton, 12, 1, readCount, false, false, F::CancelFileDialog},
        {res::kWriteUserDataButton, 18, 0, {}, true, false, F::None},
        {res::kEraseUserDataButton, 12, 1, readCount, false, false, F::CancelEraseBox},
        {res::kEraseUserDataButton, 18, 0, {}, true, false, F::None},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " mode " << int(c.mode));
        Restart();
        OpenLinked(c.mode);
        if (c.refused) ui.expectBox(kReplug);
        switch (c.job) {
            case F::None: break;
            case F::CancelFileDialog: ui.expectFileDialog(std::nullopt); break;
            case F::NoUserDataBox: ui.expectBox("There is no saved user data in VUZUZOD"); break;
            case F::CancelEraseBox:
                ui.expectBox("Delete ALL User Data ?\nThe VUZUZOD holds no user points.", plat::kAnswerCancel);
                break;
        }
        EXPECT_EQ(ui.command(dlg, c.button), c.result);
        EXPECT_EQ(CommandCodes(device->reports()), c.commands);
        EXPECT_EQ(vz::g_app.hWorkerThread != nullptr, c.workerStarted);
        if (c.refused) {
            EXPECT_EQ(ui.boxes()[0].title, "INFORMATION");
            EXPECT_EQ(ui.boxes()[0].owner, dlg);
            EXPECT_EQ(ui.boxes()[0].flags, 0x30u);
        }
        if (c.workerStarted) WaitForWorkerEnd();
        EXPECT_EQ(vz::g_app.linkMode, c.mode == 12 ? vz::LinkMode::UserData : vz::LinkMode::Upgrade);
        EXPECT_TRUE(ui.pendingExpectations().empty());
        EXPECT_EQ(ui.pendingFileDialogs(), 0u);
    }
}

TEST_F(DialogTest, ButtonsDoNothingWhileUnlinked) {
    OpenMainDialog();
    for (int id : kJobButtons) EXPECT_EQ(ui.command(dlg, id), 1);
    EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
}

TEST_F(DialogTest, EscEnterAndUnknownCommandsChangeNothing) {
    OpenLinked();
    for (int id : {1, 2, 1006, 9999}) EXPECT_EQ(ui.command(dlg, id), 0);
    EXPECT_EQ(ui.send(dlg, plat::kMsgSysCommand, 0xF020), 0);  // minimize: default handling
    EXPECT_FALSE(ui.ended(dlg));
    ExpectLinked(true);
    EXPECT_TRUE(device->reports().empty());
}

TEST_F(DialogTest, CloseCommandClosesTheLinkAndEndsTheDialog) {
    OpenLinked();
    EXPECT_EQ(ui.send(dlg, plat::kMsgSysCommand, plat::kSysCommandClose), 1);
    EXPECT_TRUE(ui.ended(dlg));
    EXPECT_EQ(ui.result(dlg), 0);
    EXPECT_EQ(bus.openHandleCount(), 0);
    EXPECT_EQ(vz::g_app.hInputThread, nullptr);
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Unlinked);
}

// --- the database worker ----------------------------------------------------

std::atomic<bool> blockerStopped{false};

std::uint32_t BlockUntilStopped(void*) {
    while (!vz::g_app.bStopJob) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    blockerStopped = true;
    return 1;
}

std::uint32_t EndAtOnce(void*) { return 1; }

TEST_F(DialogTest, WorkerTakesEveryJobButtonUntilItEnds) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectFileDialog(std::nullopt);  // the job ends at its first question
    EXPECT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
    for (int id : kJobButtons) EXPECT_FALSE(ui.enabled(dlg, id)) << "button " << id;
    WaitForWorkerEnd();
    ExpectLinked(true);  // the job has ended: the buttons are back
    EXPECT_EQ(ui.focus(dlg), res::kSystemDataButton);
}

// A job on the dialog's thread holds every job button while it runs: its
// boxes and file dialogs let the user at the window meanwhile, and a button
// that looks pressable there would only be refused. They come back when it
// ends, with the keyboard on the button that was pressed.
TEST_F(DialogTest, JobOnTheDialogsThreadTakesEveryJobButtonUntilItEnds) {
    struct Case {
        int button;
        const char* box;  // the job's first question; null: a file dialog
        int answer;
    };
    const Case cases[] = {
        {res::kFirmwareButton, nullptr, 0},
        {res::kReadUserDataButton, "There is no saved user data in VUZUZOD", plat::kAnswerOk},
        {res::kWriteUserDataButton, nullptr, 0},
        {res::kEraseUserDataButton, "Delete ALL User Data ?\nThe VUZUZOD holds no user points.", plat::kAnswerCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        Restart();
        OpenLinked();
        std::vector<bool> during;
        auto record = [this, &during] {
            for (int id : kJobButtons) during.push_back(ui.enabled(dlg, id));
        };
        if (c.box) {
            ui.onBox([&](const scripted::Ui::Box&) { record(); });
            ui.expectBox(c.box, c.answer);
        } else {
            ui.onFileDialog([&](const scripted::Ui::FileDialog&) { record(); });
            ui.expectFileDialog(std::nullopt);
        }
        EXPECT_EQ(ui.command(dlg, c.button), 1);
        EXPECT_EQ(during, std::vector<bool>(5, false));
        ExpectLinked(true);
        EXPECT_EQ(ui.focus(dlg), c.button);
        EXPECT_TRUE(ui.pendingExpectations().empty());
    }
}

TEST_F(DialogTest, DeviceChangeDuringTheJobIsAppliedWhenItEnds) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectFileDialog(std::nullopt);
    ui.command(dlg, res::kSystemDataButton);
    bus.unplug(kDevicePath);
    ui.send(dlg, plat::kMsgDeviceChange, 7);  // while the worker is held: deferred
    EXPECT_TRUE(vz::IsDeviceOpen());
    WaitForWorkerEnd();
    ExpectLinked(false);
    EXPECT_FALSE(vz::IsDeviceOpen());
}

TEST_F(DialogTest, NoSecondWorkerWhileTheFirstRuns) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    blockerStopped = false;
    plat::ThreadHandle running = plat::StartThread(BlockUntilStopped, nullptr);
    vz::g_app.hWorkerThread = running;
    std::uint32_t serial = vz::g_app.workerSerial;
    EXPECT_EQ(ui.command(dlg, res::kSystemDataButton), 0);
    EXPECT_EQ(vz::g_app.hWorkerThread, running);
    EXPECT_EQ(vz::g_app.workerSerial, serial);

    // EXIT asks the user, then the worker to stop, and waits for it before it
    // closes the link. What a stopped download says is the job's own word
    // (the download tests); this stand-in worker says nothing.
    ui.expectBox(kStopQuestion, plat::kAnswerOk);
    ui.command(dlg, res::kExitButton);
    EXPECT_TRUE(blockerStopped);
    EXPECT_TRUE(ui.ended(dlg));
    EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
    EXPECT_EQ(bus.openHandleCount(), 0);
}

TEST_F(DialogTest, EndedWorkerStillHeldIsReleasedByTheNextStart) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    plat::ThreadHandle ended = plat::StartThread(EndAtOnce, nullptr);
    ASSERT_EQ(plat::WaitForThread(ended, 5000), 0u);
    vz::g_app.hWorkerThread = ended;
    std::uint32_t serial = vz::g_app.workerSerial;
    ui.expectFileDialog(std::nullopt);
    EXPECT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
    EXPECT_EQ(vz::g_app.workerSerial, serial + 1);  // a new worker
    WaitForWorkerEnd();
}

TEST_F(DialogTest, CloseCommandAlsoStopsARunningWorker) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    blockerStopped = false;
    vz::g_app.hWorkerThread = plat::StartThread(BlockUntilStopped, nullptr);
    ui.expectBox(kStopQuestion, plat::kAnswerOk);
    ui.send(dlg, plat::kMsgSysCommand, plat::kSysCommandClose);
    EXPECT_TRUE(blockerStopped);
    EXPECT_TRUE(ui.ended(dlg));
}

}  // namespace
}  // namespace vztest
