// What the user point job tests share: records to seed the area with, the
// area read back as records, a temporary folder for the user's files, and
// dialog 116 answered with an entry.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/point_record.h"
#include "tests/support/system_fixture.h"

namespace vztest {

using Record = std::array<std::uint8_t, vz::kPointRecordSize>;
using Records = std::vector<Record>;

// Records that differ from each other in every byte position.
Record MakeRecord(int i);
Records MakeRecords(int count, int first = 0);
// The record's line in a user point file, without its line end.
std::string RecordLine(const Record& record);
std::string RecordLines(const Records& records, const std::string& lineEnd = "\n");

// The area image: the count (which may disagree with records), then the records.
std::vector<std::uint8_t> AreaImage(std::uint16_t count, const Records& records);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A unique folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

class UserPointTest : public SystemTest {
protected:
    void SetUp() override;

    // Seeds the area with these records and their count.
    void Seed(const Records& records);
    // The count and the counted records as the device holds them.
    std::uint16_t StoredCount() const;
    Records StoredRecords() const;

    // Dialog 116 will be answered by typing entry and pressing "Save As".
    void AnswerSaveDialog(const std::string& entry);
    // Presses a job button of the main dialog.
    void Press(int button) { ui.command(dlg, button); }

    // Exactly count boxes came, each the error box: titled "Error", no owner, exclamation and OK.
    void ExpectErrorBoxes(std::size_t count);
    // Dialogs 116 that were opened so far.
    int SaveDialogCount() const;

    TempFolder temp;
};

}  // namespace vztest
