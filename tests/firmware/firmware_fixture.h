// Runs the firmware upgrade through the main dialog's button against the
// simulated device, with HEX files from data/ or written by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {

inline constexpr const char* kRemark =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
// The last word of a whole download: the device stays in upgrade mode.
inline constexpr const char* kReplug =
    "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";
inline constexpr const char* kInvalidHex = "Invalid syntax in hex file.";
inline constexpr const char* kPastPage =
    "Warning: hex file address exceeds selected sector size.\nData past the last sector address will be ignored.";
inline constexpr std::uint32_t kConfirmFlags = 0x41;  // OK and Cancel, information icon
inline constexpr std::size_t kImageSize = 0x8000;

inline std::string DataFile(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

// One record as a line, with its checksum.
std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data);
inline const std::string kEndRecord = ":00000001FF";

// Erased flash with the given bytes written from each offset on.
std::vector<std::uint8_t> ImageWith(const std::map<std::uint16_t, std::vector<std::uint8_t>>& bytes);

class FirmwareTest : public SystemTest {
protected:
    void TearDown() override;

    // A fresh system for the next case of a table.
    void Restart();
    // Presses "Software/Language" and picks path (nullopt: the user cancels).
    void RunUpgrade(const std::optional<std::string>& path);
    // A file of these lines in a folder of the test's own, removed at the end;
    // name and the path returned in UTF-8, folders in name made as needed.
    std::string WriteHexFile(const std::string& name, const std::vector<std::string>& lines,
                             const char* lineEnd = "\n");

    void ExpectBox(std::size_t index, const std::string& text, const std::string& title, std::uint32_t flags,
                   plat::WindowHandle owner);
    // What a download of image to page 0 looks like on the wire and on the device.
    void ExpectDownloaded(const std::vector<std::uint8_t>& image, std::size_t firstReport = 0);
    std::vector<std::string> VersionTexts() { return ui.textHistory(dlg, res::kVersionText); }

    std::filesystem::path tempDir;
};

}  // namespace vztest
