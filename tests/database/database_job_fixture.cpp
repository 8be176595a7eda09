/*
 * Helpers that build text-form database files and drive the fixture's job. Records depend only on
 * their index, are written as hex lines after a header, and go into a per-test temporary folder
 * that SetUp makes and TearDown removes. RunJob queues the file dialog's answer, presses the
 * button, then WaitForJob pumps the UI until the worker thread handle is cleared. The other
 * helpers read back the commands sent, the boxes shown and whether this process still holds a file
 * open.
 */
#include "tests/database/database_job_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "core/app_state.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"

namespace vztest {

std::string VersionText(const std::string& date) { return "System Data Version : " + date; }

// The bits are copied with memcpy, then emitted high byte first whatever the host's order: 1.0f,
// bits 0x3F800000, gives 3F 80 00 00.
std::array<std::uint8_t, 4> FloatBytes(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::string TextLine(const Record& record) {
    std::string line;
    // Two digits plus the terminator, so ten bytes make a twenty-digit line.
    char hex[3];
    for (std::uint8_t b : record) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

Record GeneratedRecord(int i) {
    auto u = static_cast<std::uint32_t>(i);
    // Multiplying by 7919 modulo 65536 makes neighbours differ in the first field: i = 1 gives
    // 7919 = 0x1EEF, bytes 1E EF. Then come i big-endian, the low 16 bits of ~i, the low byte of
    // 3i and a constant 0xA5.
    std::uint32_t first = (u * 7919u) % 65536u;
    return {static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first),
            static_cast<std::uint8_t>(u >> 24),    static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 8),     static_cast<std::uint8_t>(u),
            static_cast<std::uint8_t>(~u >> 8),    static_cast<std::uint8_t>(~u),
            static_cast<std::uint8_t>(u * 3),      0xA5};
}

void DatabaseJobTest::SetUp() {
    SystemTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    // The random suffix keeps apart the folders of tests sharing a name or of runs overlapping.
    tempDir = std::filesystem::temp_directory_path() /
              ("vz_database_" + std::string(info->name()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(tempDir);
}

void DatabaseJobTest::TearDown() {
    SystemTest::TearDown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(tempDir, ignored);
}

std::string DatabaseJobTest::DataFile(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

std::string DatabaseJobTest::WriteFile(const std::string& name, const std::string& content) {
    std::filesystem::path path = tempDir / PathFromUtf8(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return Utf8(path);
}

std::string DatabaseJobTest::WriteGeneratedTextFile(const std::string& name, int count) {
    std::string content = std::string(kTextHeader) + "\n";
    // Each record line is 20 digits plus a newline, 21 bytes; 32 more cover the header.
    content.reserve(static_cast<std::size_t>(count) * 21 + 32);
    for (int i = 0; i < count; ++i) content += TextLine(GeneratedRecord(i)) + "\n";
    return WriteFile(name, content);
}

void DatabaseJobTest::ExpectRemarkAndVersion(const std::string& date, int answer) {
    ui.expectBox(kRemarkText);
    ui.expectBox(VersionText(date), answer);
}

void DatabaseJobTest::RunJob(const std::optional<std::string>& path) {
    ui.expectFileDialog(path);
    // The dialog's answer must be queued before the button is pressed, since the press opens it.
    ASSERT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
    WaitForJob();
}

void DatabaseJobTest::WaitForJob() {
    // The job counts as ended once g_app.hWorkerThread is null, waited for at most 60 seconds.
    ASSERT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 60000));
}

bool DatabaseJobTest::NothingWritten() const {
    // Only data writes and page selections count; a mode switch or status read alone still leaves
    // this true.
    for (std::uint8_t code : CommandsSent())
        if (code == vz::CMD_WRITE || code == vz::CMD_SET_PAGE) return false;
    return true;
}

void DatabaseJobTest::ExpectBox(std::size_t index, const std::string& text, const std::string& title,
                                std::uint32_t flags, plat::WindowHandle owner) const {
    auto boxes = ui.boxes();
    ASSERT_LT(index, boxes.size());
    EXPECT_EQ(boxes[index].text, text);
    EXPECT_EQ(boxes[index].title, title);
    EXPECT_EQ(boxes[index].flags, flags);
    EXPECT_EQ(boxes[index].owner, owner);
}

bool DatabaseJobTest::IsFileOpen(const std::string& path) {
#ifdef __linux__
    std::error_code error;
    std::filesystem::path wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // Each descriptor's link target is compared with the file's canonical path.
        if (std::filesystem::read_symlink(entry.path(), linkError) == wanted) return true;
    }
    return false;
#else
    // A file open in this process cannot be renamed on Windows.
    const std::filesystem::path file = PathFromUtf8(path);
    std::filesystem::path moved = file;
    moved += ".moved";
    std::error_code error;
    std::filesystem::rename(file, moved, error);
    if (error) return true;
    // On success the file is moved back to its own name.
    std::filesystem::rename(moved, file, error);
    return false;
#endif
}

}  // namespace vztest
