// The input listener: assembling the text, its three ways to end, the
// 5-second stop, and the lock that keeps it out of a block transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/refresh_device_link.h"
#include "core/app_state.h"
#include "core/dialog_messages.h"
#include "device/device_link.h"
#include "device/input_listener.h"
#include "platform/kernel.h"
#include "protocol/block_transfer.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

class ListenerTest : public SystemTest {
protected:
    std::string ListenerBytes(std::size_t from, std::size_t n) {
        plat::EnterLock(vz::g_app.listenerTextLock);
        std::string bytes(vz::g_app.listenerText + from, n);
        plat::LeaveLock(vz::g_app.listenerTextLock);
        return bytes;
    }
    std::size_t TextMessages() {
        std::size_t n = 0;
        for (const auto& m : ui.posted()) n += m.message == vz::WM_LISTENER_TEXT;
        return n;
    }
    bool WaitForTextMessages(std::size_t n) {
        return WaitUntil([&] { return TextMessages() >= n; });
    }
    bool ListenerEnded() {
        std::uint32_t code = 0;
        return plat::GetThreadExitCode(vz::g_app.hInputThread, &code) && code != plat::kStillActive;
    }
};

TEST_F(ListenerTest, PlacesEachPieceAtItsPosition) {
    OpenLinked();
    device->sendInputReport(249, "ABCDEFG");
    device->sendInputReport(0, "0123456");
    device->sendInputReport(252, "wxyz!?#");  // only 4 bytes fit
    ASSERT_TRUE(WaitForTextMessages(3));
    EXPECT_EQ(ListenerBytes(0, 7), "0123456");
    EXPECT_EQ(ListenerBytes(7, 1), std::string(1, '\0'));  // never written: stays zero
    EXPECT_EQ(ListenerBytes(249, 3), "ABC");
    EXPECT_EQ(ListenerBytes(252, 4), "wxyz");
    EXPECT_EQ(vz::g_app.listenerError[0], '\0');  // nothing ran past the text

    // Each text message is followed by a report message.
    auto posted = ui.posted();
    ASSERT_EQ(posted.size(), 6u);
    for (std::size_t i = 0; i < posted.size(); i += 2) {
        EXPECT_EQ(posted[i].message, vz::WM_LISTENER_TEXT);
        EXPECT_EQ(posted[i].wParam, reinterpret_cast<std::uintptr_t>(vz::g_app.listenerText));
        EXPECT_EQ(posted[i + 1].message, vz::WM_LISTENER_REPORT);
    }
    ui.pumpPosted();
    // The dialog hands the text to control 1001, which dialog 101 does not have.
    auto missing = ui.missingControlCalls();
    EXPECT_EQ(std::count(missing.begin(), missing.end(), res::kListenerText), 3);
}

TEST_F(ListenerTest, CopyOfAFullTextStopsAtItsEnd) {
    OpenLinked();
    for (int position = 0; position < 256; position += 7)
        device->sendInputReport(static_cast<std::uint8_t>(position), "XXXXXXX");
    ASSERT_TRUE(WaitForTextMessages(37));
    char copy[257];
    vz::CopyListenerBuffer(vz::g_app.listenerText, copy);
    EXPECT_EQ(std::strlen(copy), 256u);
}

TEST_F(ListenerTest, ShutdownEndsAPendingReadAndANewListenerWorks) {
    OpenLinked();
    plat::ThreadHandle first = vz::g_app.hInputThread;
    ASSERT_NE(first, nullptr);
    vz::CloseDeviceLink(vz::g_app.hInputThread);  // no box: it ends at once
    vz::g_app.hInputThread = nullptr;
    EXPECT_EQ(bus.openHandleCount(), 0);
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Unlinked);

    vz::RefreshDeviceLink();  // connects again; its start reset the shutdown event
    ASSERT_NE(vz::g_app.hInputThread, nullptr);
    WaitForListener();
    device->sendInputReport(0, "again!!");
    ASSERT_TRUE(WaitForTextMessages(1));
    EXPECT_EQ(ListenerBytes(0, 7), "again!!");
}

TEST_F(ListenerTest, FailedReadEndsSilently) {
    OpenLinked();
    bus.unplug(kDevicePath);
    EXPECT_TRUE(WaitUntil([&] { return ListenerEnded(); }));
    for (const auto& m : ui.posted()) EXPECT_NE(m.message, vz::WM_LISTENER_ERROR) << vz::g_app.listenerError;
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ListenerTest, OpenFailureIsReportedThroughTheDialog) {
    OpenLinked();
    vz::CloseDeviceLink(vz::g_app.hInputThread);
    vz::g_app.hInputThread = nullptr;
    std::strcpy(vz::g_app.devicePath, "\\\\?\\hid#gone");
    vz::g_app.hInputThread = vz::StartInputListener();
    ui.expectBox("CreateFile failed (Error 2)");
    ASSERT_TRUE(ui.pumpUntil([&] { return ui.boxes().size() == 1; }, 5000));
    EXPECT_EQ(ui.boxes()[0].title, "Error");
    EXPECT_EQ(vz::g_app.hInputThread, nullptr);
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is unlinked");
    EXPECT_FALSE(ui.enabled(dlg, res::kReadUserDataButton));
}

// A device change relinks before the dialog handles the error of the
// listener it replaced: the new, working link must stay.
TEST_F(ListenerTest, ErrorOfAListenerThatIsGoneIsDropped) {
    OpenLinked();
    vz::CloseDeviceLink(vz::g_app.hInputThread);
    vz::g_app.hInputThread = nullptr;
    std::strcpy(vz::g_app.devicePath, "\\\\?\\hid#gone");
    vz::g_app.hInputThread = vz::StartInputListener();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& m : ui.posted())
            if (m.message == vz::WM_LISTENER_ERROR) return true;
        return false;
    }));
    // The relink of a device change, before the error is handled.
    vz::CloseDeviceLink(vz::g_app.hInputThread);
    vz::g_app.hInputThread = nullptr;
    vz::RefreshDeviceLink();
    ASSERT_TRUE(vz::IsDeviceOpen());
    WaitForListener();

    ui.pumpPosted();
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_TRUE(vz::IsDeviceOpen());
    EXPECT_NE(vz::g_app.hInputThread, nullptr);
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
    device->sendInputReport(0, "alive!!");
    ASSERT_TRUE(WaitForTextMessages(1));
}

TEST_F(ListenerTest, ListenerStuckBeyondFiveSecondsIsReportedAndTheCloseCompletes) {
    OpenLinked();
    plat::EnterLock(vz::g_app.deviceLock);  // the listener cannot start its next read
    device->sendInputReport(0, "pending");
    ASSERT_TRUE(WaitForTextMessages(1));
    // Give it time to reach the lock: a shutdown seen before that ends it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ui.expectBox("Input thread not exiting in 5 seconds.");
    auto start = std::chrono::steady_clock::now();
    vz::CloseDeviceLink(vz::g_app.hInputThread);
    vz::g_app.hInputThread = nullptr;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_FALSE(vz::IsDeviceOpen());
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Unlinked);
    plat::LeaveLock(vz::g_app.deviceLock);
    // Released, the listener sees the shutdown and ends on its own.
    EXPECT_TRUE(WaitUntil([&] { return bus.openHandleCount() == 0; }));
}

TEST_F(ListenerTest, BlockTransferKeepsTheListenerFromStartingARead) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    // A short write makes the transfer show a box while it holds the lock.
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        return sim::WriteBehaviour{sim::WriteBehaviour::AtOnce, 0, attempt == 1 ? 64u : 65u};
    });
    std::size_t messagesDuringTransfer = 0;
    ui.onBox([&](const scripted::Ui::Box&) {
        device->sendInputReport(0, "first!!");  // completes the read that was already pending
        ASSERT_TRUE(WaitForTextMessages(1));
        device->sendInputReport(0, "second!");  // no read may be started for this one
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        messagesDuringTransfer = TextMessages();
        EXPECT_EQ(device->queuedInputReports(), 1u);
    });
    ui.expectBox("WriteFail");
    std::vector<std::uint8_t> data(100, 0x11);
    ASSERT_TRUE(vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::Paged, 0, data.data(), 100, vz::kNoStop));
    EXPECT_EQ(messagesDuringTransfer, 1u);
    ASSERT_TRUE(WaitForTextMessages(2));
    EXPECT_EQ(ListenerBytes(0, 7), "second!");
}

}  // namespace
}  // namespace vztest
