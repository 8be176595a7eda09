// Packing the records into the seven sectors: full sectors, the sector that
// is current at the end of the file, and a file too large for the device.
#include <gtest/gtest.h>

#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/database/database_job_fixture.h"

namespace vztest {
namespace {

using SectorPackingTest = DatabaseJobTest;

constexpr int kZero = -1;  // a sector that the job did not use

struct PackingCase {
    int records;
    std::array<int, 7> counts;  // records in each sector, or kZero
};

// Checks one page against the records the file gave it, first..first+count-1.
void ExpectSector(const Bytes& page, int first, int count) {
    ASSERT_EQ(page.size(), static_cast<std::size_t>(kSectorBytes));
    if (count == kZero) {
        EXPECT_EQ(page, Bytes(kSectorBytes, 0));
        return;
    }
    std::uint8_t band = 0;
    Bytes expected(kSectorBytes, 0);
    expected[0] = 0x23, expected[1] = 0x3F, expected[2] = 0x7E, expected[3] = 0xFB;
    expected[6] = static_cast<std::uint8_t>(count >> 8), expected[7] = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        Record record = GeneratedRecord(first + i);
        std::copy(record.begin(), record.end(), expected.begin() + 8 + 10 * i);
        band = static_cast<std::uint8_t>(band | 1u << ((record[0] << 8 | record[1]) / 10000));
    }
    expected[5] = band;
    EXPECT_EQ(page, expected);
}

TEST_F(SectorPackingTest, RecordsFillTheSectorsInFileOrder) {
    const PackingCase cases[] = {
        {0, {0, kZero, kZero, kZero, kZero, kZero, kZero}},
        {1, {1, kZero, kZero, kZero, kZero, kZero, kZero}},
        // A full sector has no spare byte; the next one still carries the stamp.
        {3276, {3276, 0, kZero, kZero, kZero, kZero, kZero}},
        {3277, {3276, 1, kZero, kZero, kZero, kZero, kZero}},
        {6553, {3276, 3276, 1, kZero, kZero, kZero, kZero}},
        {22931, {3276, 3276, 3276, 3276, 3276, 3276, 3275}},
        // All seven full: no current sector is left to finish.
        {22932, {3276, 3276, 3276, 3276, 3276, 3276, 3276}},
    };
    for (const PackingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records");
        TearDown();
        SetUp();
        std::string path = WriteGeneratedTextFile("points.txt", c.records);
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        ExpectWholeDownload("31/12/2008 - 23:59:59");
        RunJob(path);
        int first = 0;
        for (int k = 1; k <= 7; ++k) {
            SCOPED_TRACE(testing::Message() << "sector " << k);
            ExpectSector(device->pageBytes(k), first, c.counts[static_cast<std::size_t>(k - 1)]);
            if (c.counts[static_cast<std::size_t>(k - 1)] > 0) first += c.counts[static_cast<std::size_t>(k - 1)];
        }
        // Every sector is sent whole, the empty ones too.
        EXPECT_EQ(device->reports().size(), 7 * kReportsPerSector);
        EXPECT_EQ(ui.text(dlg, res::kSectorText), "ALL DONE !!");
    }
}

TEST_F(SectorPackingTest, FileLargerThanTheDeviceIsRefusedBeforeSending) {
    for (int records : {22933, 30000}) {
        SCOPED_TRACE(records);
        TearDown();
        SetUp();
        std::string path = WriteGeneratedTextFile("points.txt", records);
        std::string refusal = "The database file holds " + std::to_string(records) +
                              " records, more than the 22932 the VUZUZOD can hold. Nothing was sent.";
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        // One record too many is refused before the remark and the version
        // question: the only box, and no version shown.
        ui.expectBox(refusal);
        RunJob(path);
        ASSERT_EQ(ui.boxes().size(), 1u);
        ExpectBox(0, refusal, "Error", plat::kBoxIconExclamation, dlg);
        for (const std::string& shown : ui.textHistory(dlg, res::kVersionText)) EXPECT_EQ(shown, "");
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(ui.textHistory(dlg, res::kSectorText).empty());
        for (int k = 1; k <= 7; ++k) EXPECT_EQ(device->pageBytes(k), Bytes(kSectorBytes, 0));
        EXPECT_FALSE(IsFileOpen(path));
    }
}

}  // namespace
}  // namespace vztest
