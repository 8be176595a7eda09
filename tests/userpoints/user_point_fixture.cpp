/*
 * Gives the user point tests their data and fixture steps. Records are deterministic ten-byte
 * patterns, shown as uppercase hex lines and packed behind a two-byte, high-first count into the
 * image the simulated device holds. File helpers read and write raw bytes. TempFolder makes a
 * distinct folder and removes it with its contents on destruction. UserPointTest links the dialog
 * in SetUp, seeds and reads back the device's area, scripts the save dialog, and checks the
 * message boxes and dialogs shown.
 */
#include "tests/userpoints/user_point_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "resources/resource_ids.h"

namespace vztest {

// The first two bytes hold i, high first, so records stay distinct up to 65535. The rest vary with
// i and position; for example, i = 1 and k = 2 give 37 + 58 + 90 = 185, which is 0xB9.
Record MakeRecord(int i) {
    Record record{};
    record[0] = static_cast<std::uint8_t>(i >> 8);
    record[1] = static_cast<std::uint8_t>(i);
    for (int k = 2; k < vz::kPointRecordSize; ++k) record[k] = static_cast<std::uint8_t>(i * 37 + k * 29 + 0x5A);
    return record;
}

Records MakeRecords(int count, int first) {
    Records records;
    for (int i = 0; i < count; ++i) records.push_back(MakeRecord(first + i));
    return records;
}

std::string RecordLine(const Record& record) {
    std::string line;
    char hex[3];
    for (std::uint8_t byte : record) {
        // The buffer of three holds two digits and the terminator, and no separator or line end is
        // added.
        std::snprintf(hex, sizeof hex, "%02X", byte);
        line += hex;
    }
    return line;
}

std::string RecordLines(const Records& records, const std::string& lineEnd) {
    std::string text;
    for (const Record& record : records) text += RecordLine(record) + lineEnd;
    return text;
}

// The count is written separately from records.size(), so a test can build an area whose count
// disagrees with its records, such as 900 over 819.
std::vector<std::uint8_t> AreaImage(std::uint16_t count, const Records& records) {
    std::vector<std::uint8_t> image{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    for (const Record& record : records) image.insert(image.end(), record.begin(), record.end());
    return image;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TempFolder::TempFolder() {
    static std::atomic<int> serial{0};
    // The steady-clock tick and a process-wide serial together keep folders made in the same tick
    // apart.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("vz_userpoints_" + std::to_string(stamp) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void UserPointTest::SetUp() {
    SystemTest::SetUp();
    OpenLinked();
}

void UserPointTest::Seed(const Records& records) {
    device->setUserArea(AreaImage(static_cast<std::uint16_t>(records.size()), records));
}

// Requires an area of at least two bytes, read high byte first.
std::uint16_t UserPointTest::StoredCount() const {
    std::vector<std::uint8_t> area = device->userArea();
    return static_cast<std::uint16_t>(area[0] * 256 + area[1]);
}

Records UserPointTest::StoredRecords() const {
    std::vector<std::uint8_t> area = device->userArea();
    Records records(StoredCount());
    for (std::size_t i = 0; i < records.size(); ++i)
        std::copy_n(area.begin() + static_cast<long>(2 + i * vz::kPointRecordSize), vz::kPointRecordSize,
                    records[i].begin());
    return records;
}

void UserPointTest::AnswerSaveDialog(const std::string& entry) {
    // The entry is captured by value because the handler runs only later, when the dialog opens.
    ui.onModalDialog(res::kSaveUserDataDialog, [this, entry](plat::WindowHandle d) {
        ui.setText(d, res::kNumberEdit, entry);
        ui.command(d, res::kSaveAsButton);
    });
}

void UserPointTest::ExpectErrorBoxes(std::size_t count) {
    std::vector<scripted::Ui::Box> boxes = ui.boxes();
    // The exact number of boxes is asserted first. Then every box must carry the Error title, the
    // main dialog as owner and flags 0x30.
    ASSERT_EQ(boxes.size(), count);
    for (const scripted::Ui::Box& box : boxes) {
        EXPECT_EQ(box.title, "Error") << box.text;
        EXPECT_EQ(box.owner, dlg) << box.text;
        EXPECT_EQ(box.flags, 0x30u) << box.text;
    }
}

int UserPointTest::SaveDialogCount() const {
    int count = 0;
    // The bool adds 0 or 1, so only dialogs opened from the save template are counted.
    for (const auto& info : ui.dialogs()) count += info.templateId == res::kSaveUserDataDialog;
    return count;
}

}  // namespace vztest
