// Runs the system database upgrade through the main dialog's "System Data"
// button against the simulated VUZUZOD, with database files generated into
// a temporary folder of the test's own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "tests/support/system_fixture.h"

namespace vztest {

inline constexpr const char* kReplugText =
    "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";

inline constexpr const char* kRemarkText =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
inline constexpr const char* kBadMdbRecordText = "*.MDB Include wrong Record Field !";
inline constexpr const char* kStopQuestion =
    "The System Data download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    "again.";
inline constexpr const char* kStoppedText =
    "The System Data download was stopped.\nThe VUZUZOD needs the whole download again: re-plug it and press System "
    "Data.";
inline constexpr const char* kUnknownFormText =
    "Unknown Database File format...\nA database file ends in .MDB or .mdb (MDB form), or .txt or .TXT (text form).";
inline constexpr int kSectorBytes = 32768;
inline constexpr int kSectorRecords = 3276;
inline constexpr int kMaxRecords = 22932;
// SET_PAGE, the CMD_WRITE header, 521 data reports and the status readback.
inline constexpr std::size_t kReportsPerSector = 524;

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, 10>;

std::string VersionText(const std::string& date);  // "31/12/2008 - 23:59:59" -> the whole caption
// A binary32 value most significant byte first, as the device stores it.
std::array<std::uint8_t, 4> FloatBytes(float value);
// A text-form record line: the ten bytes as twenty hexadecimal digits.
std::string TextLine(const Record& record);
// A record unlike its neighbours, whose first field (and so band) varies with i.
Record GeneratedRecord(int i);
// The header line of the text form for 31/12/2008 23:59:59 (db_ver 0x233F7EFB).
inline constexpr const char* kTextHeader = "00112233081231235959";
inline constexpr std::uint32_t kStamp = 0x233F7EFB;

class DatabaseJobTest : public SystemTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string DataFile(const std::string& name);
    // Writes a file into the test's temporary folder (name in UTF-8, folders
    // made as needed) and returns its path in UTF-8.
    std::string WriteFile(const std::string& name, const std::string& content);
    // A text-form file with the standard header and records 0..count-1 of GeneratedRecord.
    std::string WriteGeneratedTextFile(const std::string& name, int count);

    // The boxes of a job that gets as far as the confirmation.
    void ExpectRemarkAndVersion(const std::string& date, int answer = plat::kAnswerOk);
    // The remark and version, then the last word of a whole download: re-plug.
    void ExpectWholeDownload(const std::string& date) {
        ExpectRemarkAndVersion(date);
        ui.expectBox(kReplugText);
    }
    // Presses "System Data" with the file dialog answered by path and waits for the job to end.
    void RunJob(const std::optional<std::string>& path);
    // Waits for the job without asking anything more.
    void WaitForJob();

    std::vector<std::uint8_t> CommandsSent() const { return CommandCodes(device->reports()); }
    bool NothingWritten() const;
    // Checks the box at index against all it shows.
    void ExpectBox(std::size_t index, const std::string& text, const std::string& title, std::uint32_t flags,
                   plat::WindowHandle owner) const;
    // True while this process still holds the file open.
    static bool IsFileOpen(const std::string& path);

    std::filesystem::path tempDir;
};

}  // namespace vztest
