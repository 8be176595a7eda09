// A fixture that starts the system as the program's entry does, against the
// simulated VUZUZOD and the scripted user interface, without sleeping for
// real: every sleep of the system, and every wait for a report's write, is
// recorded instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/scripted/scripted_ui.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"

namespace vztest {

inline const std::string kDevicePath = "\\\\?\\hid#vid_0483&pid_0000#sim#1";

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs a VUZUZOD (in user data mode) and keeps it in device.
    std::shared_ptr<sim::Vuzuzod> PlugDevice(const std::string& path = kDevicePath);
    // Opens dialog 101 as the program does; it links a plugged device.
    plat::WindowHandle OpenMainDialog();
    // Opens the dialog with a device in the given mode code and forgets the
    // reports of the connection.
    plat::WindowHandle OpenLinked(std::uint8_t modeCode = sim::Vuzuzod::kModeUserData);

    // A fresh system and device, for the next case of a table.
    void Restart() {
        TearDown();
        dlg = nullptr;
        device.reset();
        SetUp();
    }

    // Waits, without handling the dialog's messages, until done() holds.
    static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Waits until the listener has its read pending: the link has settled.
    void WaitForListener();

    // Every sleep the system asked for since SetUp, in ms.
    static std::vector<std::uint32_t> Sleeps();
    // The time-out of every wait for a report's write since SetUp, in ms:
    // the simulated bus answers them at once (sim::Bus::setWaitRecorder).
    static std::vector<std::uint32_t> Waits();
    // Forgets the sleeps and the waits.
    static void ClearSleeps();

    scripted::Ui& ui = scripted::Ui::instance();
    sim::Bus& bus = sim::Bus::instance();
    std::shared_ptr<sim::Vuzuzod> device;
    plat::WindowHandle dlg = nullptr;
    // Set by tests that break the protocol on purpose.
    bool allowViolations = false;
};

// Command code of each received report (byte 1), in order.
std::vector<std::uint8_t> CommandCodes(const std::vector<sim::Report>& reports);

// What the error box says of a file call that failed with code: the
// system's text, then the path and the system's reason.
std::string FileErrorText(const std::string& text, const std::string& path, std::uint32_t code);

// Paths as the system takes them, in UTF-8 on every platform, and back.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& utf8);

}  // namespace vztest
