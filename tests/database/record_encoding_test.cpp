// Record lines of both forms becoming the device's 10-byte point records,
// the band byte they give their sector, and the bad lines that stop the job
// before anything is sent.
#include <gtest/gtest.h>

#include "database/database_file.h"
#include "resources/resource_ids.h"
#include "tests/database/database_job_fixture.h"

namespace vztest {
namespace {

using RecordTest = DatabaseJobTest;

constexpr Record kWorked{0x48, 0x04, 0x09, 0xC0, 0x48, 0xDF, 0x64, 0x66, 0x0A, 0x3C};

Record Coordinates(float latitude, float longitude, std::uint8_t a1, std::uint8_t a2) {
    auto lat = FloatBytes(latitude);
    auto lon = FloatBytes(longitude);
    return {lat[0], lat[1], lat[2], lat[3], lon[0], lon[1], lon[2], lon[3], a1, a2};
}

Record RecordAt(const Bytes& page, std::size_t index) {
    Record record;
    std::copy_n(page.begin() + 8 + 10 * static_cast<std::ptrdiff_t>(index), 10, record.begin());
    return record;
}

std::uint16_t CountOf(const Bytes& page) { return static_cast<std::uint16_t>(page[6] << 8 | page[7]); }

struct CoordinateCase {
    std::uint32_t raw;
    float arcSeconds;
};

TEST(MdbCoordinateTest, DegreesAndHundredthsOfMinutesBecomeArcSeconds) {
    const CoordinateCase cases[] = {
        {0, 0.0f},
        {373345, 135207.0f},          // 37 degrees 33.45 minutes
        {1270512, 457507.1875f},      // 457507.2 rounded once to single precision
        {0xFFFFF, 379545.0f},         // the largest latitude a line can give
        {0xFFFFFF, 6041529.0f},       // the largest longitude
        {9999, 5999.4f},              // 99.99 minutes, not checked
        {909999, 329999.4f},          // 90 degrees 99.99 minutes
        {106000, 39600.0f},           // 10 degrees 60 minutes is 11 degrees
        {0xFFFFFFFF, 1546189977.0f},  // beyond any line; still no overflow
    };
    for (const CoordinateCase& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(vz::MdbCoordinateToArcSeconds(c.raw), c.arcSeconds);
    }
}

struct MdbLineCase {
    const char* line;
    Record record;
};

TEST_F(RecordTest, MdbLinesGiveRecordsWithQuadrantSigns) {
    const Record quadrant2{0xC8, 0x04, 0x09, 0xC0, 0x48, 0xDF, 0x64, 0x66, 0x0A, 0x3C};
    const Record quadrant3{0xC8, 0x04, 0x09, 0xC0, 0xC8, 0xDF, 0x64, 0x66, 0x0A, 0x3C};
    const Record quadrant4{0x48, 0x04, 0x09, 0xC0, 0xC8, 0xDF, 0x64, 0x66, 0x0A, 0x3C};
    const MdbLineCase cases[] = {
        {"15B2611362F00A3C", kWorked},
        {"05B2611362F00A3C", kWorked},
        {"25B2611362F00A3C", quadrant2},
        {"35B2611362F00A3C", quadrant3},
        {"45B2611362F00A3C", quadrant4},
        {"55B2611362F00A3C", kWorked},
        {"95B2611362F00A3C", kWorked},
        // A negated zero keeps its sign.
        {"2000000000000000", {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"3000000000000000", {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0, 0}},
        {"4000000000000000", {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0}},
        {"1FFFFFFFFFFF0102", Coordinates(379545.0f, 6041529.0f, 0x01, 0x02)},
        {"10270F0000000000", Coordinates(5999.4f, 0.0f, 0, 0)},
        {"119E10000000FF80", Coordinates(39600.0f, 0.0f, 0xFF, 0x80)},
        {"15b2611362f00a3c", kWorked},
        {"15B2611362F00A3C; anything after the fields", kWorked},
        {"1 5B261 1362F0 0A 3C", kWorked},  // white space before a number is skipped
    };
    std::string content = "0A1B081231235959\n";
    for (const MdbLineCase& c : cases) content += std::string(c.line) + "\n";
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(WriteFile("lines.MDB", content));

    Bytes page = device->pageBytes(1);
    ASSERT_EQ(CountOf(page), std::size(cases));
    EXPECT_EQ(page[5], 0x01);  // every MDB record is in band 0
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(RecordAt(page, i), cases[i].record);
    }
}

TEST_F(RecordTest, TextLinesAreTheRecordBytesInEitherCase) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(DataFile("points.txt"));
    Bytes page = device->pageBytes(1);
    ASSERT_EQ(CountOf(page), 3);
    EXPECT_EQ(RecordAt(page, 0), kWorked);
    EXPECT_EQ(RecordAt(page, 1), (Record{0xC8, 0x04, 0x09, 0xC0, 0x48, 0xDF, 0x64, 0x66, 0x0A, 0x3C}));
    EXPECT_EQ(RecordAt(page, 2), (Record{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(page[5], 0x23);  // bands 1 (0x4804), 5 (0xC804) and 0
}

// Lines that are not plain digits are read as scanf reads them: a field
// may start after blanks, or carry a 0x prefix within its width.
TEST_F(RecordTest, TextLinesBeyondPlainDigitsAreReadAsScanfReadsThem) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(WriteFile("odd.txt", std::string(kTextHeader) + "\n 480409C048DF64660A3C\n0x1F09C048DF64660A3C\n"));
    Bytes page = device->pageBytes(1);
    ASSERT_EQ(CountOf(page), 2);
    EXPECT_EQ(RecordAt(page, 0), kWorked);
    EXPECT_EQ(RecordAt(page, 1), (Record{0x00, 0x1F, 0x09, 0xC0, 0x48, 0xDF, 0x64, 0x66, 0x0A, 0x3C}));
}

struct BandCase {
    const char* name;
    std::vector<const char*> lines;
    std::uint8_t band;
};

TEST_F(RecordTest, BandByteMarksTheTenThousandsOfEachFirstField) {
    const BandCase cases[] = {
        {"a.txt", {"480409C048DF64660A3C", "C80409C048DF64660A3C"}, 0x22},
        {"b.txt", {"00000000000000000000", "270F0000000000000000"}, 0x01},  // 0 and 9999
        {"c.txt", {"27100000000000000000", "9C400000000000000000", "FFFF0000000000000000"}, 0x52},
        {"d.MDB", {"15B2611362F00A3C", "35B2611362F00A3C"}, 0x01},
        {"e.MDB", {"1FFFFFFFFFFF0102"}, 0x01},  // 104 degrees
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        bool mdb = std::string(c.name).ends_with("MDB");
        std::string content = mdb ? "0A1B081231235959\n" : std::string(kTextHeader) + "\n";
        for (const char* line : c.lines) content += std::string(line) + "\n";
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        ExpectWholeDownload("31/12/2008 - 23:59:59");
        RunJob(WriteFile(c.name, content));
        Bytes page = device->pageBytes(1);
        EXPECT_EQ(page[5], c.band);
        EXPECT_EQ(CountOf(page), c.lines.size());
        EXPECT_EQ(device->pageBytes(2)[5], 0);
    }
}

struct BadRecordCase {
    const char* what;
    const char* name;
    const char* lastLine;
};

// Every earlier record is good and already packed: the bad one still keeps
// the whole file from the device.
TEST_F(RecordTest, BadLastRecordSendsNothing) {
    const BadRecordCase cases[] = {
        {"blank line", "blank.MDB", ""},
        {"field missing", "short.MDB", "15B2611362F00A"},
        {"quadrant not a digit", "quadrant.MDB", "X5B2611362F00A3C"},
        {"sign takes the quadrant's one digit", "sign.MDB", "-5B2611362F00A3C"},
        {"attribute not hexadecimal", "attribute.MDB", "15B2611362F00AZZ"},
        {"blank line", "blank.txt", ""},
        {"byte missing", "short.txt", "480409C048DF64660A"},
        {"not hexadecimal", "letter.txt", "480409C048DG64660A3C"},
        // 998 characters are read at once; the rest is the next line.
        {"overlong line", "long.txt", nullptr},
    };
    for (const BadRecordCase& c : cases) {
        SCOPED_TRACE(c.what + std::string(" in ") + c.name);
        TearDown();
        SetUp();
        bool mdb = std::string(c.name).ends_with("MDB");
        std::string content = mdb ? "0A1B081231235959\n" : std::string(kTextHeader) + "\n";
        for (int i = 0; i < 5000; ++i) content += mdb ? "15B2611362F00A3C\n" : TextLine(GeneratedRecord(i)) + "\n";
        content += c.lastLine ? std::string(c.lastLine) : TextLine(kWorked) + std::string(990, '0');
        content += "\n";
        std::string path = WriteFile(c.name, content);
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        // The header, 5000 good records, then the bad one: refused before
        // the remark and the version question.
        const std::string refusal =
            mdb ? std::string(kBadMdbRecordText) + "\nLine 5002 of the file."
                : "Line 5002 of the database file is not a record of twenty hexadecimal digits.\nNothing was sent.";
        ui.expectBox(refusal);
        RunJob(path);
        if (mdb)
            ExpectBox(0, refusal, "Check and Fix it !", plat::kBoxIconStop, dlg);
        else
            ExpectBox(0, refusal, "Error", plat::kBoxIconExclamation, dlg);
        EXPECT_EQ(ui.boxes().size(), 1u);
        EXPECT_TRUE(device->reports().empty());
        EXPECT_TRUE(ui.textHistory(dlg, res::kSectorText).empty());
        EXPECT_FALSE(IsFileOpen(path));
    }
}

}  // namespace
}  // namespace vztest
