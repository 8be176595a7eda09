// Degrees as text and arc seconds as binary32: the shortest text that
// reads back to the same bits, the one reading rule, and which records can
// stand on a map.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "formats/map_coordinates.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

// Bits as every reader gets them from the text, or none.
bool ReadBack(const std::string& text, std::uint32_t* bits) {
    double degrees = 0;
    if (!vz::ParseDegrees(text, &degrees)) return false;
    *bits = Bits(vz::ConvertDegreesToArcSeconds(degrees));
    return true;
}

// A text of magnitude, "12.345", one unit of its last decimal up.
std::string StepUp(std::string text) {
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == '.') continue;
        if (text[i] != '9') {
            ++text[i];
            return text;
        }
        text[i] = '0';
    }
    return "1" + text;
}

// The text must read back exactly, be plain decimal, and no text with one
// decimal less may read back: the two of that length around it are the
// only candidates, as the texts that read back form one interval.
void ExpectShortestExact(float arcSeconds) {
    std::string text = vz::FormatDegrees(arcSeconds);
    SCOPED_TRACE(text + " for bits " + std::to_string(Bits(arcSeconds)));
    std::uint32_t bits = 0;
    ASSERT_TRUE(ReadBack(text, &bits));
    ASSERT_EQ(bits, Bits(arcSeconds));
    ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos);

    std::size_t point = text.find('.');
    if (point == std::string::npos) return;  // no decimals: nothing shorter
    ASSERT_NE(text.back(), '0');
    std::string sign = text[0] == '-' ? "-" : "";
    std::string magnitude = text.substr(sign.size());
    std::string truncated = magnitude.substr(0, magnitude.size() - 1);
    if (truncated.back() == '.') truncated.pop_back();
    for (const std::string& shorter : {truncated, StepUp(truncated)}) {
        std::uint32_t shorterBits = 0;
        ASSERT_TRUE(ReadBack(sign + shorter, &shorterBits));
        EXPECT_NE(shorterBits, Bits(arcSeconds)) << "shorter text " << sign + shorter << " reads back too";
    }
}

TEST(FormatDegrees, KnownValues) {
    struct Case {
        float arcSeconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {3600.0f, "1"},
        {1800.0f, "0.5"},
        {-5400.0f, "-1.5"},
        {324000.0f, "90"},
        {-324000.0f, "-90"},
        {648000.0f, "180"},
        {-648000.0f, "-180"},
        {135207.0f, "37.5575"},       // 37 degrees 33.45 minutes
        {457507.1875f, "127.08533"},  // 127 degrees 5.12 minutes, as binary32 holds it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vz::FormatDegrees(c.arcSeconds), c.text);
        ExpectShortestExact(c.arcSeconds);
    }
}

TEST(FormatDegrees, EdgesAndTheirNeighbours) {
    // Each edge and the 2,000 binary32 values around it, both signs.
    const float edges[] = {0.0f,           FLT_TRUE_MIN, FLT_MIN, 1.0f,         3600.0f,
                           kMaxLatitude,   kMaxLongitude, 0.0625f, 359999.97f,  1e-30f};
    for (float edge : edges) {
        std::uint32_t centre = Bits(edge);
        std::uint32_t low = centre > 1000 ? centre - 1000 : 0;
        for (std::uint32_t bits = low; bits <= centre + 1000; ++bits) {
            ExpectShortestExact(FromBits(bits));
            ExpectShortestExact(-FromBits(bits));
        }
    }
}

TEST(FormatDegrees, EveryStrideOfBitPatternsUpTo180Degrees) {
    // One bit pattern in 4,099 (a prime, so every mantissa region is hit)
    // from zero to 180 degrees: every exponent, subnormals included.
    for (std::uint32_t bits = 0; bits <= Bits(kMaxLongitude); bits += 4099) ExpectShortestExact(FromBits(bits));
}

TEST(FormatDegrees, RandomValuesReadBackExactly) {
    std::mt19937 random(20261208);
    for (int i = 0; i < 100000; ++i) ExpectShortestExact(RandomCoordinate(random, kMaxLongitude));
    // Values spread as real places are, where most decimals are needed.
    std::uniform_real_distribution<float> place(-kMaxLongitude, kMaxLongitude);
    for (int i = 0; i < 100000; ++i) ExpectShortestExact(place(random));
}

TEST(FormatDegrees, ValuesBeyondTheMapStillPrintForMessages) {
    EXPECT_EQ(vz::FormatDegrees(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(vz::FormatDegrees(std::numeric_limits<float>::infinity()), "infinity");
    EXPECT_EQ(vz::FormatDegrees(-std::numeric_limits<float>::infinity()), "-infinity");
    ExpectShortestExact(FLT_MAX);
    ExpectShortestExact(-FLT_MAX);
    ExpectShortestExact(std::nextafter(kMaxLatitude, 1e9f));
}

TEST(ParseDegrees, TakesPlainNumbersOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"37.5575", true, 37.5575},
        {"  -12.5\t", true, -12.5},
        {"+8", true, 8.0},
        {"1e1", true, 10.0},
        {"1.5E-3", true, 0.0015},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12,5", false, 0},
        {"12.5x", false, 0},
        {"1 2", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {"0x10", false, 0},
        {"1e999", false, 0},
        {"N 48", false, 0},
    };
    for (const Case& c : cases) {
        double value = -99;
        EXPECT_EQ(vz::ParseDegrees(c.text, &value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
    double zero = 1;
    ASSERT_TRUE(vz::ParseDegrees("-0", &zero));
    EXPECT_TRUE(std::signbit(zero));
}

TEST(ConvertDegreesToArcSeconds, RoundsOnceFromTheDoubleProduct) {
    EXPECT_EQ(vz::ConvertDegreesToArcSeconds(90.0), 324000.0f);
    EXPECT_EQ(Bits(vz::ConvertDegreesToArcSeconds(-0.0)), Bits(-0.0f));
    // 127.08533 * 3600 = 457507.188, nearer to 457507.1875 than to 457507.25.
    EXPECT_EQ(vz::ConvertDegreesToArcSeconds(127.08533), 457507.1875f);
    // Just above 90 degrees still rounds to 324000 arc seconds: readers
    // check the degrees before they convert.
    EXPECT_EQ(vz::ConvertDegreesToArcSeconds(90.000001), 324000.0f);
}

TEST(IsMapPoint, LimitsAreInclusiveAndNaNIsNoPlace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float latitude;
        float longitude;
        bool mapPoint;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {-0.0f, -0.0f, true},
        {kMaxLatitude, kMaxLongitude, true},
        {-kMaxLatitude, -kMaxLongitude, true},
        {std::nextafter(kMaxLatitude, inf), 0.0f, false},
        {-std::nextafter(kMaxLatitude, inf), 0.0f, false},
        {0.0f, std::nextafter(kMaxLongitude, inf), false},
        {0.0f, -std::nextafter(kMaxLongitude, inf), false},
        {FLT_TRUE_MIN, -FLT_TRUE_MIN, true},
        {nan, 0.0f, false},
        {0.0f, -nan, false},
        {inf, 0.0f, false},
        {0.0f, -inf, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vz::IsMapPoint(Record(c.latitude, c.longitude)), c.mapPoint)
            << c.latitude << ", " << c.longitude;
    }
}

TEST(PointRecordCoordinates, AreBigEndianBinary32) {
    // The worked example of the database: 48 04 09 C0 48 DF 64 66 0A 3C.
    vz::PointRecord record = Record(135207.0f, 457507.1875f, 0x0A, 0x3C);
    EXPECT_EQ(Hex(record), "480409C048DF64660A3C");
    EXPECT_EQ(vz::DecodeLatitude(record), 135207.0f);
    EXPECT_EQ(vz::DecodeLongitude(record), 457507.1875f);
    EXPECT_EQ(Hex(Record(-0.0f, 0.0f)), "80000000000000000000");
}

}  // namespace
}  // namespace vztest
