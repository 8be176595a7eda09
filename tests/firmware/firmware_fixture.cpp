/*
 * Supports the firmware-upgrade tests by building HEX records and 0xFF-filled images, writing hex
 * files into a per-test temporary folder, and pressing the firmware button with a scripted file
 * dialog. It also checks the recorded message boxes and the reports sent to the simulated device.
 * WriteHexFile creates the folder on first use and TearDown removes it. Restart reruns the base
 * teardown and SetUp without removing that folder, so files written before it can still be picked
 * afterwards.
 */
#include "tests/firmware/firmware_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "protocol/commands.h"

namespace vztest {

std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The checksum is the two's complement of the byte sum mod 256. For the end record (type 1,
    // address 0, no data) the sum is 1, so the checksum is 0xFF, giving ":00000001FF".
    std::uint8_t sum = 0;
    std::string line = ":";
    char digits[3];
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
    }
    // The sum is promoted to int before negation; the cast back keeps the low byte, so a sum of
    // 0x01 becomes 0xFF.
    std::snprintf(digits, sizeof digits, "%02X", static_cast<std::uint8_t>(-sum));
    return line + digits;
}

std::vector<std::uint8_t> ImageWith(const std::map<std::uint16_t, std::vector<std::uint8_t>>& bytes) {
    // Offsets not listed stay 0xFF; at() throws std::out_of_range if data runs past kImageSize.
    std::vector<std::uint8_t> image(kImageSize, 0xFF);
    for (const auto& [offset, data] : bytes)
        for (std::size_t i = 0; i < data.size(); ++i) image.at(offset + i) = data[i];
    return image;
}

void FirmwareTest::TearDown() {
    SystemTest::TearDown();
    if (!tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    }
}

void FirmwareTest::Restart() {
    // Only the base teardown runs here, so tempDir and its files survive; the dialog handle and
    // device are dropped so SetUp builds fresh ones.
    SystemTest::TearDown();
    dlg = nullptr;
    device.reset();
    SetUp();
}

void FirmwareTest::RunUpgrade(const std::optional<std::string>& path) {
    ui.expectFileDialog(path);
    EXPECT_EQ(ui.command(dlg, res::kFirmwareButton), 1);
}

std::string FirmwareTest::WriteHexFile(const std::string& name, const std::vector<std::string>& lines,
                                       const char* lineEnd) {
    if (tempDir.empty()) {
        // The clock stamp plus a process-wide serial keeps folders apart even when two fixtures
        // start in the same tick.
        static std::atomic<int> serial{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tempDir = std::filesystem::temp_directory_path() /
                  ("vz_firmware_test_" + std::to_string(stamp) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(tempDir);
    }
    std::filesystem::path path = tempDir / PathFromUtf8(name);
    // The name may hold subfolders, which are created first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << lineEnd;
    EXPECT_TRUE(out.good());
    return Utf8(path);
}

void FirmwareTest::ExpectBox(std::size_t index, const std::string& text, const std::string& title,
                             std::uint32_t flags, plat::WindowHandle owner) {
    auto boxes = ui.boxes();
    ASSERT_LT(index, boxes.size());
    EXPECT_EQ(boxes[index].text, text);
    EXPECT_EQ(boxes[index].title, title);
    EXPECT_EQ(boxes[index].flags, flags);
    EXPECT_EQ(boxes[index].owner, owner);
}

void FirmwareTest::ExpectDownloaded(const std::vector<std::uint8_t>& image, std::size_t firstReport) {
    auto reports = device->reports();
    // 0x8000 bytes at 63 per report need 521 data reports: 520 full ones carry 32760 bytes and the
    // last carries 8.
    ASSERT_EQ(reports.size(), firstReport + 1 + 1 + 521 + 1);  // page, header, data, status request
    sim::Report setPage{};
    setPage[1] = vz::CMD_SET_PAGE;  // page 0
    EXPECT_EQ(reports[firstReport], setPage);
    sim::Report header{};
    header[1] = vz::CMD_WRITE;
    header[3] = 0x80;  // address 0x8000
    header[5] = 0x80;  // length 0x8000
    EXPECT_EQ(reports[firstReport + 1], header);
    std::vector<std::uint8_t> sent;
    for (std::size_t i = firstReport + 2; i < reports.size() - 1; ++i) {
        EXPECT_EQ(reports[i][1], 0) << "report " << i;
        // This caps the last report at the 8 bytes still missing, so its padding is not compared.
        std::size_t n = std::min<std::size_t>(63, kImageSize - sent.size());
        sent.insert(sent.end(), reports[i].begin() + 2, reports[i].begin() + 2 + static_cast<long>(n));
    }
    EXPECT_EQ(sent, image);
    EXPECT_EQ(reports.back()[1], vz::CMD_GET_STATUS);
    EXPECT_EQ(device->pageBytes(0), image);
}

}  // namespace vztest
