#include "tests/support/system_fixture.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/main_dialog.h"
#include "app/start_up.h"
#include "core/app_state.h"
#include "device/device_link.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/posix/sleep_hook.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vztest {

namespace {

std::mutex sleepMutex;
std::vector<std::uint32_t> sleeps;
std::vector<std::uint32_t> waits;
// 1 ms sleeps are report polls; on the coarse timer each would last a
// whole tick, so every one must come while the fine timer is asked for.
std::size_t pollsOnTheCoarseTimer = 0;

void RecordSleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> hold(sleepMutex);
    sleeps.push_back(ms);
    if (ms == 1 && plat::FastPollingDepth() == 0) ++pollsOnTheCoarseTimer;
}

void RecordWait(std::uint32_t timeoutMs) {
    std::lock_guard<std::mutex> hold(sleepMutex);
    waits.push_back(timeoutMs);
}

}  // namespace

std::vector<std::uint32_t> SystemTest::Waits() {
    std::lock_guard<std::mutex> hold(sleepMutex);
    return waits;
}

std::vector<std::uint32_t> SystemTest::Sleeps() {
    std::lock_guard<std::mutex> hold(sleepMutex);
    return sleeps;
}

void SystemTest::ClearSleeps() {
    std::lock_guard<std::mutex> hold(sleepMutex);
    sleeps.clear();
    waits.clear();
}

void SystemTest::SetUp() {
    ui.reset();
    bus.reset();
    bus.setWaitRecorder(RecordWait);
    ClearSleeps();
    pollsOnTheCoarseTimer = 0;
    plat::SetSleepHook(RecordSleep);
    vz::ResetAppState();
    ASSERT_TRUE(vz::BindHidEntries(plat::LoadHidLibrary("HID.DLL")));
    vz::CreateSharedObjects();
}

void SystemTest::TearDown() {
    // Stop every thread of the system before the next test resets the world.
    if (dlg && !ui.ended(dlg)) ui.command(dlg, res::kExitButton);
    if (vz::g_app.hInputThread) {
        vz::CloseDeviceLink(vz::g_app.hInputThread);
        vz::g_app.hInputThread = nullptr;
    }
    if (vz::IsDeviceOpen()) vz::CloseDeviceLink(nullptr);
    EXPECT_TRUE(ui.pendingExpectations().empty()) << "expected boxes that never came: " << ui.pendingExpectations().size();
    EXPECT_EQ(ui.pendingFileDialogs(), 0u);
    // A cancelled operation reused or abandoned before it finished, and the like.
    for (const std::string& misuse : bus.misuses()) ADD_FAILURE() << "HID call misused: " << misuse;
    if (device && !allowViolations) {
        for (const std::string& violation : device->violations()) ADD_FAILURE() << "protocol violation: " << violation;
    }
    plat::SetSleepHook(nullptr);
    EXPECT_EQ(pollsOnTheCoarseTimer, 0u) << "report polls made without the fine timer";
    // Held while idle, the fine timer would cost power for nothing.
    EXPECT_EQ(plat::FastPollingDepth(), 0u) << "the fine timer was not given back";
    plat::CloseEvent(vz::g_app.hShutdownEvent);
    vz::g_app.hShutdownEvent = nullptr;
}

std::shared_ptr<sim::Vuzuzod> SystemTest::PlugDevice(const std::string& path) {
    device = std::make_shared<sim::Vuzuzod>();
    bus.plug(device, path);
    return device;
}

plat::WindowHandle SystemTest::OpenMainDialog() {
    dlg = ui.openDialog(res::kMainDialog, vz::MainDialogProc);
    return dlg;
}

plat::WindowHandle SystemTest::OpenLinked(std::uint8_t modeCode) {
    PlugDevice();
    device->setModeCode(modeCode);
    OpenMainDialog();
    ui.pumpPosted();  // the plug's own device change
    // The listener opens the device on its own thread; wait until its read
    // is pending, so that tests start from a settled link.
    WaitForListener();
    device->clearReports();
    ClearSleeps();
    return dlg;
}

bool SystemTest::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SystemTest::WaitForListener() {
    if (vz::g_app.hInputThread) {
        EXPECT_TRUE(WaitUntil([this] { return bus.pendingReadCount() == 1; }));
    }
}

std::vector<std::uint8_t> CommandCodes(const std::vector<sim::Report>& reports) {
    std::vector<std::uint8_t> codes;
    for (const sim::Report& report : reports) codes.push_back(report[1]);
    return codes;
}

std::string FileErrorText(const std::string& text, const std::string& path, std::uint32_t code) {
    char reason[200];
    plat::DescribeFileError(code, reason, sizeof reason);
    EXPECT_GT(std::strlen(reason), 3u) << "no words for error " << code;
    return text + "\n" + path + ": " + reason;
}

std::string Utf8(const std::filesystem::path& path) {
    std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace vztest
