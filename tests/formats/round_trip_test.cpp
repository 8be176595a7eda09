// Records written in each map format and read back are the same bytes;
// records that cannot stand on a map are refused or, when asked, left out
// and counted; the name of a file picks its format.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vz {
// For gtest's messages.
inline void PrintTo(MapFormat format, std::ostream* out) {
    // Indexed by the enumerator's underlying value, so these names must stay in the order
    // MapFormat declares its formats. A failing parameter's message then shows a name rather than
    // a raw number.
    const char* names[] = {"GPX", "KML", "GeoJSON", "CSV", "OV2", "KMZ"};
    *out << names[static_cast<int>(format)];
}
}  // namespace vz

namespace vztest {
namespace {

using vz::MapFormat;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function, so they
// only work in functions returning void. On a failed read the test goes on, compares whatever
// records came back and also reports the read's message.
std::vector<vz::PointRecord> ReadBack(MapFormat format, const std::string& text,
                                      const vz::MapReadOptions& options = {}) {
    vz::MapReadResult read = vz::ReadPoints(format, text, options);
    EXPECT_TRUE(read.ok) << read.message;
    return read.records;
}

// Every kind of coordinate a record can hold on a map, each attribute
// value at least once.
std::vector<vz::PointRecord> EdgeRecords() {
    const float inf = std::numeric_limits<float>::infinity();
    // Coordinates are held at 3600 units per degree, as the written-file tests show (1800 becomes
    // 0.5). The list mixes both zeros, the smallest subnormal and normal floats, whole and
    // fractional degrees, and the 90-degree bounds with the float just inside each.
    const float latitudes[] = {0.0f,  -0.0f, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MIN, 1e-20f, 0.0625f, 3600.0f,
                               135207.0f, kMaxLatitude, -kMaxLatitude, std::nextafter(kMaxLatitude, 0.0f),
                               -std::nextafter(kMaxLatitude, 0.0f)};
    // The last longitude is the float just above the 90-degree latitude bound. That value is off
    // the map as a latitude but well inside 180 degrees, so it must be accepted here.
    const float longitudes[] = {0.0f,         -0.0f,          FLT_TRUE_MIN,
                                -FLT_MIN,     457507.1875f,   kMaxLongitude,
                                -kMaxLongitude, std::nextafter(kMaxLongitude, 0.0f), -std::nextafter(kMaxLongitude, 0.0f),
                                std::nextafter(kMaxLatitude, inf)};
    std::vector<vz::PointRecord> records;
    unsigned int attribute = 0;
    // 13 latitudes times 10 longitudes give 130 records, one for each pairing of the two lists.
    for (float latitude : latitudes) {
        for (float longitude : longitudes) {
            records.push_back(Record(latitude, longitude, static_cast<std::uint8_t>(attribute),
                                     static_cast<std::uint8_t>(255 - attribute)));
            // Steps the first attribute by 7 modulo 256 while the second is its complement, giving
            // (0, 255), (7, 248), (14, 241) and so on. After 37 steps, 259 wraps to 3, and over
            // the 130 records the sequence wraps three times.
            attribute = (attribute + 7) % 256;
        }
    }
    // Two fixed records add the attribute extremes, in both orders, on an ordinary point.
    records.push_back(Record(1.0f, 2.0f, 0, 255));
    records.push_back(Record(1.0f, 2.0f, 255, 0));
    return records;
}

// Each TEST_P below runs once for every format listed in INSTANTIATE_TEST_SUITE_P, and GetParam()
// gives that format.
class MapFormatRoundTrip : public ::testing::TestWithParam<MapFormat> {};

TEST_P(MapFormatRoundTrip, EdgeRecordsComeBackByteForByte) {
    std::vector<vz::PointRecord> records = EdgeRecords();
    // With default options any non-map record would refuse the export. Every edge record is on the
    // map, so nothing may be left out and no message may be set.
    vz::MapWriteResult written = vz::WritePoints(GetParam(), records, {});
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.written, records.size());
    EXPECT_EQ(written.leftOut, 0u);
    EXPECT_TRUE(written.message.empty());
    // Compared in their Hex form: a float comparison would pass -0.0 and 0.0 as equal, while the
    // round trip must keep the same bytes.
    EXPECT_EQ(Hex(ReadBack(GetParam(), written.text)), Hex(records));
}

TEST_P(MapFormatRoundTrip, AFullDeviceOfRandomPointsComesBack) {
    // 819 user points; every bit pattern of the range equally likely.
    std::vector<vz::PointRecord> records = RandomMapPoints(819, 819);
    vz::MapWriteResult written = vz::WritePoints(GetParam(), records, {});
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(Hex(ReadBack(GetParam(), written.text)), Hex(records));
}

TEST_P(MapFormatRoundTrip, AWholeDatabaseOfPlacesComesBack) {
    // 22,932 records spread as real places are.
    std::mt19937 random(22932);
    // The fixed seed 22932 makes every run draw the same points, so a failure reproduces.
    std::uniform_real_distribution<float> latitude(-kMaxLatitude, kMaxLatitude);
    std::uniform_real_distribution<float> longitude(-kMaxLongitude, kMaxLongitude);
    std::vector<vz::PointRecord> records;
    for (int i = 0; i < 22932; ++i) {
        // The first attribute is the low byte of i through the cast. The second is i shifted right
        // by 8, which reaches 89 for the last i, 22931.
        records.push_back(Record(latitude(random), longitude(random), static_cast<std::uint8_t>(i),
                                 static_cast<std::uint8_t>(i >> 8)));
    }
    vz::MapWriteResult written = vz::WritePoints(GetParam(), records, {});
    ASSERT_TRUE(written.ok) << written.message;
    vz::MapReadOptions options;
    // Sets the read limit to exactly the number written, so the reader is asked to keep all 22,932
    // records.
    options.maxPoints = 22932;
    EXPECT_EQ(Hex(ReadBack(GetParam(), written.text, options)), Hex(records));
}

TEST_P(MapFormatRoundTrip, EveryPointIsNamedByItsPlace) {
    std::vector<vz::PointRecord> records = RandomMapPoints(12, 12);
    vz::MapWriteResult written = vz::WritePoints(GetParam(), records, {});
    ASSERT_TRUE(written.ok);
    // Names count from 1 in record order, so 12 records must give Point 1 through Point 12.
    for (int number = 1; number <= 12; ++number) {
        EXPECT_NE(written.text.find("Point " + std::to_string(number)), std::string::npos) << number;
    }
    // Neither a zero-based name nor one past the last record may appear.
    EXPECT_EQ(written.text.find("Point 0"), std::string::npos);
    EXPECT_EQ(written.text.find("Point 13"), std::string::npos);
}

TEST_P(MapFormatRoundTrip, NoRecordsGiveAnEmptyButValidFile) {
    // An empty list must still give text the reader accepts, and reading it returns no records.
    vz::MapWriteResult written = vz::WritePoints(GetParam(), {}, {});
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.written, 0u);
    EXPECT_TRUE(ReadBack(GetParam(), written.text).empty());
}

std::vector<vz::PointRecord> WithNonMapPoints() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Records 2, 4, 5 and 6 are off the map: a latitude just past 90 degrees, a NaN longitude, an
    // infinite latitude and a longitude just past -180 degrees. Records 1, 3 and 7 are on it, with
    // record 7 exactly at both bounds.
    return {
        Record(3600.0f, 7200.0f, 1, 1),                                  // 1
        Record(std::nextafter(kMaxLatitude, inf), 0.0f, 2, 2),          // 2: just past 90 degrees
        Record(0.0f, 0.0f, 3, 3),                                        // 3
        Record(0.0f, nan, 4, 4),                                         // 4
        Record(-inf, 0.0f, 5, 5),                                        // 5
        Record(0.0f, -std::nextafter(kMaxLongitude, inf), 6, 6),        // 6: just past -180
        Record(kMaxLatitude, kMaxLongitude, 7, 7),                       // 7
    };
}

TEST_P(MapFormatRoundTrip, NonMapPointsRefuseTheExportByNumber) {
    vz::MapWriteResult written = vz::WritePoints(GetParam(), WithNonMapPoints(), {});
    // Without leaveOutNonMapPoints, any non-map record refuses the whole export, so no text is
    // produced and the written count is zero.
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.text.empty());
    EXPECT_EQ(written.written, 0u);
    // The message counts the bad records and lists their numbers from 1, then explains only the
    // first one. For record 2, the value just above the bound prints as 90.00001 at five decimals.
    EXPECT_EQ(written.message,
              "4 of the 7 records cannot stand on a map (records 2, 4, 5 and 6). Record 2: its latitude "
              "90.00001 is beyond 90 degrees. Nothing was written.");
}

TEST_P(MapFormatRoundTrip, NonMapPointsCanBeLeftOutAndCounted) {
    std::vector<vz::PointRecord> records = WithNonMapPoints();
    vz::MapWriteOptions options;
    // With this flag the same seven records export: the four non-map ones are dropped and counted
    // in leftOut, and ok stays true.
    options.leaveOutNonMapPoints = true;
    vz::MapWriteResult written = vz::WritePoints(GetParam(), records, options);
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.written, 3u);
    EXPECT_EQ(written.leftOut, 4u);
    EXPECT_NE(written.message.find("Left out 4 of the 7 records"), std::string::npos) << written.message;
    EXPECT_NE(written.message.find("(records 2, 4, 5 and 6)"), std::string::npos) << written.message;
    // The three surviving records come back in their original order: records 1, 3 and 7.
    EXPECT_EQ(Hex(ReadBack(GetParam(), written.text)), Hex({records[0], records[2], records[6]}));
    // The names keep the records' own numbers.
    EXPECT_NE(written.text.find("Point 3"), std::string::npos);
    EXPECT_NE(written.text.find("Point 7"), std::string::npos);
    // Point 2 would appear if the survivors were renumbered 1 to 3.
    EXPECT_EQ(written.text.find("Point 2"), std::string::npos);
}

// Gives each instantiated test a readable suffix such as /Gpx instead of /0. The return after the
// switch covers a value outside the listed enumerators.
std::string FormatName(const ::testing::TestParamInfo<MapFormat>& format) {
    switch (format.param) {
        case MapFormat::Gpx: return "Gpx";
        case MapFormat::Kml: return "Kml";
        case MapFormat::GeoJson: return "GeoJson";
        case MapFormat::Csv: return "Csv";
        case MapFormat::Ov2: return "Ov2";
        case MapFormat::Kmz: return "Kmz";
    }
    return "Unknown";
}

// The parameterised tests run over these four formats; OV2, which changes points, has its own test
// further down.
INSTANTIATE_TEST_SUITE_P(AllFormats, MapFormatRoundTrip,
                         ::testing::Values(MapFormat::Gpx, MapFormat::Kml, MapFormat::GeoJson, MapFormat::Csv),
                         FormatName);

TEST(NonMapPoints, ManyAreCountedAfterTheFirstTen) {
    // 24 of the 25 records have an infinite longitude; only record 1 is on the map.
    std::vector<vz::PointRecord> records(25, Record(0.0f, std::numeric_limits<float>::infinity()));
    records[0] = Record(0.0f, 0.0f);
    vz::MapWriteResult written = vz::WritePointsAsCsv(records, {});
    EXPECT_FALSE(written.ok);
    // The list names at most ten records, here 2 to 11, then counts the rest: 24 minus 10 gives
    // "and 14 more".
    EXPECT_EQ(written.message,
              "24 of the 25 records cannot stand on a map (records 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 14 more). "
              "Record 2: its longitude is infinity. Nothing was written.");
}

TEST(NonMapPoints, OneIsNamedAlone) {
    // -700000 units divided by 3600 per degree is -194.44444 degrees, past -180. A single bad
    // record is named as "record 1".
    vz::MapWriteResult written = vz::WritePointsAsKml(std::vector{Record(0.0f, -700000.0f)}, {});
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.message,
              "1 of the 1 records cannot stand on a map (record 1). Record 1: its longitude -194.44444 is beyond "
              "180 degrees. Nothing was written.");
}

// What other programs look for: GPX keeps the attributes in <extensions>
// under our namespace, KML in <ExtendedData>, GeoJSON in "properties".
TEST(WrittenFiles, KeepTheAttributesWhereEachFormatHasRoomForThem) {
    // 1800 and -3600 units are 0.5 and -1 degrees, which is what each format below must show.
    std::vector<vz::PointRecord> records = {Record(1800.0f, -3600.0f, 10, 60)};

    pugi::xml_document gpx;
    // load_string returns a result that converts to false when the text is not well-formed XML, so
    // this also checks that the GPX parses.
    ASSERT_TRUE(gpx.load_string(vz::WritePointsAsGpx(records, {}).text.c_str()));
    pugi::xml_node root = gpx.child("gpx");
    EXPECT_STREQ(root.attribute("version").value(), "1.1");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.topografix.com/GPX/1/1");
    EXPECT_STREQ(root.attribute("xmlns:vz").value(), vz::kPointAttributesNamespace);
    pugi::xml_node wpt = root.child("wpt");
    EXPECT_STREQ(wpt.attribute("lat").value(), "0.5");
    EXPECT_STREQ(wpt.attribute("lon").value(), "-1");
    EXPECT_STREQ(wpt.child_value("name"), "Point 1");
    EXPECT_STREQ(wpt.child("extensions").child_value("vz:attribute1"), "10");
    EXPECT_STREQ(wpt.child("extensions").child_value("vz:attribute2"), "60");

    pugi::xml_document kml;
    ASSERT_TRUE(kml.load_string(vz::WritePointsAsKml(records, {}).text.c_str()));
    // A missing element in pugixml yields an empty node whose values are empty strings, so these
    // checks fail rather than crash.
    pugi::xml_node placemark = kml.child("kml").child("Document").child("Placemark");
    EXPECT_STREQ(placemark.child_value("name"), "Point 1");
    // KML writes longitude before latitude, separated by a comma with no space.
    EXPECT_STREQ(placemark.child("Point").child_value("coordinates"), "-1,0.5");
    // Picks, among the ExtendedData children, the Data element whose name attribute is attribute2.
    pugi::xml_node data = placemark.child("ExtendedData").find_child_by_attribute("Data", "name", "attribute2");
    EXPECT_STREQ(data.child_value("value"), "60");

    // GeoJSON also puts longitude first, and writes whole degrees such as -1 without a fraction.
    EXPECT_NE(vz::WritePointsAsGeoJson(records, {}).text.find(
                  R"({"type": "Point", "coordinates": [-1, 0.5]}, "properties": {"name": "Point 1", "attribute1": 10, "attribute2": 60})"),
              std::string::npos);
    // The default CSV style has a header row, puts latitude before longitude and ends every line
    // with CR LF.
    EXPECT_EQ(vz::WritePointsAsCsv(records, {}).text,
              "name,latitude,longitude,attribute1,attribute2\r\nPoint 1,0.5,-1,10,60\r\n");
}

TEST(WrittenFiles, NegativeZeroStaysAFloatInGeoJson) {
    std::string text = vz::WritePointsAsGeoJson(std::vector{Record(-0.0f, -0.0f)}, {}).text;
    // Both coordinates of a -0.0 record keep their sign and a fractional part in the text.
    EXPECT_NE(text.find("[-0.0, -0.0]"), std::string::npos) << text;
}

TEST(WrittenFiles, TheTitleIsEscaped) {
    vz::MapWriteOptions options;
    // The title holds each XML special character plus the control byte \x01. The expected names
    // below lack the \x01, so the writer drops it while escaping the others.
    options.title = "Tom & Jerry's <\"trip\">\x01";
    std::vector<vz::PointRecord> records = {Record(0.0f, 0.0f)};
    pugi::xml_document gpx;
    ASSERT_TRUE(gpx.load_string(vz::WritePointsAsGpx(records, options).text.c_str()));
    EXPECT_STREQ(gpx.child("gpx").child("metadata").child_value("name"), "Tom & Jerry's <\"trip\">");
    pugi::xml_document kml;
    ASSERT_TRUE(kml.load_string(vz::WritePointsAsKml(records, options).text.c_str()));
    EXPECT_STREQ(kml.child("kml").child("Document").child_value("name"), "Tom & Jerry's <\"trip\">");
    // Not UTF-8 (M\xFCnchen in a Windows code page): replaced, not a failed
    // export, while real UTF-8 stays as it is.
    options.title = "bad \xFF byte, M\xC3\xBCnchen \xE2\x82\xAC";
    const char* replaced = "bad \xEF\xBF\xBD byte, M\xC3\xBCnchen \xE2\x82\xAC";
    ASSERT_TRUE(gpx.load_string(vz::WritePointsAsGpx(records, options).text.c_str()));
    EXPECT_STREQ(gpx.child("gpx").child("metadata").child_value("name"), replaced);
    ASSERT_TRUE(kml.load_string(vz::WritePointsAsKml(records, options).text.c_str()));
    EXPECT_STREQ(kml.child("kml").child("Document").child_value("name"), replaced);
    options.title = "bad \xFF byte";
    // GeoJSON gets the same replacement in its name string and still parses back to the single
    // record.
    vz::MapWriteResult json = vz::WritePointsAsGeoJson(records, options);
    ASSERT_TRUE(json.ok);
    EXPECT_NE(json.text.find("\"name\": \"bad \xEF\xBF\xBD byte\""), std::string::npos) << json.text;
    EXPECT_EQ(ReadBack(MapFormat::GeoJson, json.text).size(), 1u);
}

// The POI style: no header, longitude first, the attribute bytes in the
// remark; read back as the same bytes.
TEST(PoiCsv, WrittenLongitudeFirstAndReadBackByteForByte) {
    vz::MapWriteOptions options;
    options.csvStyle = vz::CsvStyle::Poi;
    const std::vector<vz::PointRecord> records = EdgeRecords();
    vz::MapWriteResult written = vz::WritePoints(MapFormat::Csv, records, options);
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.written, records.size());
    // ReadBack passes no CSV style, so the reader has to recognise the POI form from the text
    // itself.
    EXPECT_EQ(Hex(ReadBack(MapFormat::Csv, written.text)), Hex(records));

    const std::vector<vz::PointRecord> one = {DegreesRecord(48.5, -11.25, 3, 60)};
    written = vz::WritePoints(MapFormat::Csv, one, options);
    // 48.5 and -11.25 degrees appear longitude first, with the name and the remark in double
    // quotes.
    EXPECT_EQ(written.text, "-11.25,48.5,\"Point 1\",\"attribute1=3 attribute2=60\"\r\n");
}

// OV2 keeps hundred-thousandths of a degree and no attribute bytes: points
// on that grid with the attributes 0 and 0 come back as they were; others
// refuse the export, naming the first change, unless accepted.
TEST(Ov2, WritesSimplePointsAndSaysWhatARoundTripChanges) {
    // Every coordinate here has at most five decimals and default attributes, so all four points
    // come back unchanged.
    const std::vector<vz::PointRecord> onGrid = {DegreesRecord(48.1374, 11.5755), DegreesRecord(-33.86882, -121.20929),
                                                 DegreesRecord(90, -180), DegreesRecord(0, 0)};
    vz::MapWriteResult written = vz::WritePoints(MapFormat::Ov2, onGrid, {});
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.written, 4u);
    EXPECT_EQ(Hex(ReadBack(MapFormat::Ov2, written.text)), Hex(onGrid));
    // type 2, length 13 + "Point 1" + 0, longitude 1157550, latitude 4813740
    EXPECT_EQ(written.text.substr(0, 21), std::string("\x02\x15\x00\x00\x00\xAE\xA9\x11\x00\xAC\x73\x49\x00Point 1\0", 21));

    std::vector<vz::PointRecord> changing = onGrid;
    // 1.000001 has a sixth decimal and rounds to 1 on the grid. The next record is on the grid but
    // carries attributes 10 and 60, which OV2 cannot hold. Together they are the 2 of 6 changed
    // points.
    changing.push_back(DegreesRecord(1.000001, 2, 0, 0));
    changing.push_back(DegreesRecord(3, 4, 10, 60));
    written = vz::WritePoints(MapFormat::Ov2, changing, {});
    EXPECT_FALSE(written.ok);
    // changesPoints marks this refusal as one about the format's precision, not about off-map
    // records.
    EXPECT_TRUE(written.changesPoints);
    EXPECT_TRUE(written.text.empty());
    // Only record 5, the first change, is explained, with the values it would come back as.
    EXPECT_EQ(written.message,
              "OV2 keeps each coordinate to 0.00001 degree and no attribute bytes: 2 of the 6 points will not come "
              "back as they are from the file (record 5: latitude 1.000001, longitude 2 come back as 1, 2).");
    vz::MapWriteOptions accept;
    // With acceptFormatChanges the same six points are written, and the changes happen.
    accept.acceptFormatChanges = true;
    written = vz::WritePoints(MapFormat::Ov2, changing, accept);
    ASSERT_TRUE(written.ok);
    const std::vector<vz::PointRecord> back = ReadBack(MapFormat::Ov2, written.text);
    ASSERT_EQ(back.size(), 6u);
    // Record 5 comes back rounded to 1, 2, and record 6 comes back without its attributes.
    EXPECT_EQ(Hex(back[4]), Hex(DegreesRecord(1, 2)));
    EXPECT_EQ(Hex(back[5]), Hex(DegreesRecord(3, 4)));
}

TEST(ChooseMapFormat, ByTheExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool ok;
        MapFormat format;
    };
    // Only the last extension counts, in any letter case and after either path separator. An
    // extension on a directory name, a missing extension, and unsupported ones such as .txt and
    // .zip all fail with a message; the format field of the failing cases is never checked.
    const Case cases[] = {
        {"trip.gpx", true, MapFormat::Gpx},
        {"C:\\Maps\\TRIP.GPX", true, MapFormat::Gpx},
        {"/home/me/points.Kml", true, MapFormat::Kml},
        {"points.geojson", true, MapFormat::GeoJson},
        {"points.JSON", true, MapFormat::GeoJson},
        {"points.csv", true, MapFormat::Csv},
        {"a.gpx.csv", true, MapFormat::Csv},
        {"points.txt", false, MapFormat::Gpx},
        {"points.KMZ", true, MapFormat::Kmz},
        {"points.zip", false, MapFormat::Gpx},
        {"cams.OV2", true, MapFormat::Ov2},
        {"points", false, MapFormat::Gpx},
        {"maps.gpx/points", false, MapFormat::Gpx},
        {"", false, MapFormat::Gpx},
    };
    for (const Case& c : cases) {
        vz::MapFormatChoice choice = vz::ChooseMapFormat(c.name);
        EXPECT_EQ(choice.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(choice.format, c.format) << c.name;
        } else {
            EXPECT_FALSE(choice.message.empty()) << c.name;
        }
    }
    // A .txt name gets its own message, which quotes the name without its directory and keeps its
    // case.
    EXPECT_EQ(vz::ChooseMapFormat("D:\\points.TXT").message, "points.TXT is a user point file, not a map format.");
}

}  // namespace
}  // namespace vztest
