// The user point file and the area's count: the line rule, the layout
// byte for byte, and the count's two bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

// The count is two bytes, high byte first: 291 is 0x0123, so it is stored as 0x01 then 0x23; 0x03
// 0x33 reads back as 3 × 256 + 51 = 819, and 0xFF 0xFE as 65534.
TEST(UserPointCount, IsTwoBytesHighFirst) {
    std::uint8_t bytes[2] = {};
    vz::StoreUserPointCount(bytes, 291);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x23);
    const std::uint8_t full[2] = {0x03, 0x33};
    EXPECT_EQ(vz::UserPointCount(full), 819);
    const std::uint8_t most[2] = {0xFF, 0xFE};
    EXPECT_EQ(vz::UserPointCount(most), 65534);
}

// The ten bytes that the twenty digits used in most line cases stand for, so every line that
// yields a record must decode to exactly these.
constexpr Record kSample = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};

struct LineCase {
    const char* line;
    bool yields;
};

// Hex of either case is accepted, with any spacing between groups and any line ending. Digits past
// the twentieth and a trailing note are ignored. A line with fewer than twenty digits, a header
// line or a blank line yields nothing.
TEST(ParseUserPointLine, FollowsTheScanRule) {
    const LineCase cases[] = {
        {"0123456789ABCDEF0123", true},
        {"0123456789abcdef0123", true},
        {"0123456789ABCDEF0123\n", true},
        {"0123456789ABCDEF0123\r\n", true},
        {"  01234567 89ABCDEF 01 23", true},
        {"\t01234567\t89abcdef\t01\t23\r", true},
        {"0123456789ABCDEF012345", true},       // 22 digits: the first 20
        {"0123456789ABCDEF0123 ; a note", true},
        {"0123456789ABCDEF01", false},          // 18 digits
        {"0123456789ABCDEF01\n", false},
        {";========================\n", false},
        {"; Korvante VUZUZOD \n", false},
        {";   Date : 8/12/2026 \n", false},
        {";   Time : 7:5:9 \n", false},
        {"; Points : 2 \n", false},
        {"", false},
        {"\n", false},
        {"\r\n", false},
        {"   \n", false},
        {"GHIJ", false},
    };
    for (const LineCase& c : cases) {
        vz::PointRecord record{};
        // Prefilling with 0xEE makes any byte the parser left unwritten show up in the comparison,
        // instead of passing unseen as a zero.
        std::memset(record.bytes, 0xEE, sizeof record.bytes);
        bool yields = vz::ParseUserPointLine(c.line, &record);
        EXPECT_EQ(yields, c.yields) << '"' << c.line << '"';
        // Bytes are compared only when both the parser and the case say a record came out, so a
        // wrong yield is reported once, by the check above.
        if (yields && c.yields) {
            Record got;
            std::memcpy(got.data(), record.bytes, got.size());
            EXPECT_EQ(got, kSample) << '"' << c.line << '"';
        }
    }
}

TEST(ParseUserPointLine, ShortGroupsAreNumbersOfTheirOwn) {
    // Widths are maxima: each group stands for its value, right-aligned.
    vz::PointRecord record{};
    // The groups are read with widths of at most 8, 8, 2 and 2 digits, each right-aligned. "1" and
    // "2" therefore fill four bytes each as 00 00 00 01 and 00 00 00 02, and "3" and "4" take one
    // byte each.
    ASSERT_TRUE(vz::ParseUserPointLine("1 2 3 4", &record));
    const Record expected = {0, 0, 0, 1, 0, 0, 0, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(record.bytes, expected.data(), expected.size()));
}

// Copies a fixture Record into the library's record type, so one set of test data serves both
// sides.
vz::PointRecord ToPoint(const Record& record) {
    vz::PointRecord point{};
    std::memcpy(point.bytes, record.data(), record.size());
    return point;
}

// The date and time fields are unpadded (day/month/year, then 7:5:9). Each header line ends in a
// space before the newline. Records are uppercase hex ended by a bare LF.
TEST(FormatUserPointFile, LaysTheFileOutByteForByte) {
    const vz::PointRecord records[] = {
        ToPoint(kSample),
        ToPoint({0x00, 0xFF, 0x10, 0xA2, 0x00, 0x3C, 0x7E, 0x00, 0x01, 0x05}),
    };
    plat::LocalTime saved{2026, 12, 8, 7, 5, 9};
    EXPECT_EQ(vz::FormatUserPointFile(records, 2, saved),
              ";========================\n"
              "; Korvante VUZUZOD \n"
              ";   Date : 8/12/2026 \n"
              ";   Time : 7:5:9 \n"
              "; Points : 2 \n"
              ";========================\n"
              "0123456789ABCDEF0123\n"
              "00FF10A2003C7E000105\n");
}

// Round trip: the text is cut after each '\n', and each piece is parsed. Only record lines yield a
// record, each being 20 digits plus the newline, which is 21 characters. That leaves 6 header
// lines and 41 record lines.
TEST(FormatUserPointFile, WrittenLinesReadBackToTheSameRecords) {
    Records originals = MakeRecords(40);
    originals.push_back(Record{});  // ten zero bytes: a line of twenty zeros
    std::vector<vz::PointRecord> points;
    for (const Record& r : originals) points.push_back(ToPoint(r));
    std::string text = vz::FormatUserPointFile(points.data(), static_cast<std::uint16_t>(points.size()),
                                               plat::LocalTime{2031, 1, 31, 23, 59, 0});
    EXPECT_NE(text.find("\n00000000000000000000\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    Records parsed;
    std::size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end + 1 - start);
        ++lines;
        vz::PointRecord record{};
        if (vz::ParseUserPointLine(line.c_str(), &record)) {
            EXPECT_EQ(line.size(), 21u);
            Record r;
            std::memcpy(r.data(), record.bytes, r.size());
            parsed.push_back(r);
        }
        start = end + 1;
    }
    EXPECT_EQ(lines, 6 + 41);
    EXPECT_EQ(parsed, originals);
}

}  // namespace
}  // namespace vztest
