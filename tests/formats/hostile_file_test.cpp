// Files made to hurt: nested without end, larger than any real file, or
// made of the smallest pieces a parser keeps. Each is refused whole, with a
// short message that names the place, and without building much more in
// memory than the file's own size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

using vz::MapFormat;

// Reserves the final size once, so building multi-megabyte inputs does not keep reallocating; for
// example, "<a/>" repeated 3 × 1024 × 1024 times is 12,582,912 bytes.
std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Wraps `inside` in `depth` openers and as many closers; Nest("[", "", "]", 3) gives "[[[]]]".
std::string Nest(const std::string& open, const std::string& inside, const std::string& close, std::size_t depth) {
    return Repeat(open, depth) + inside + Repeat(close, depth);
}

// One input that must be refused, and the message the refusal must carry.
struct Case {
    const char* what;
    MapFormat format;
    std::string text;
    std::string message;  // the whole message, or its start when it ends in "*"
};

// A refusal must be whole: no records may come back alongside the failure. With a trailing '*',
// only the text before it is compared, so "abc*" checks just the first three characters. Whatever
// the input's size, every message must stay under 240 characters.
void ExpectRefused(const Case& c) {
    SCOPED_TRACE(c.what);
    vz::MapReadResult read = vz::ReadPoints(c.format, c.text, {});
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.records.empty());
    if (!c.message.empty() && c.message.back() == '*') {
        EXPECT_EQ(read.message.substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1));
    } else {
        EXPECT_EQ(read.message, c.message);
    }
    EXPECT_LT(read.message.size(), 240u) << "a message shows only an excerpt";
}

// Opens a collection and its first feature up to the geometry value, so JSON pointers in the
// messages start at /features/0/geometry.
const std::string kFeatureHead = R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": )";

TEST(HostileFiles, DeepNestsAreRefusedWithTheirPlace) {
    // A pointer is shown up to 72 characters.
    const auto cut = [](const std::string& pointer) { return pointer.substr(0, 72) + "..."; };
    const std::string tooDeep = ": this GeoJSON file nests arrays and objects deeper than 128 levels.";
    const Case cases[] = {
        {"coordinates nested 50,000 arrays deep", MapFormat::GeoJson,
         kFeatureHead + R"({"type": "MultiPoint", "coordinates": )" + Nest("[", "", "]", 50000) + "}}]}",
         "at " + cut("/features/0/geometry/coordinates" + Repeat("/0", 100)) + tooDeep},
        {"objects nested 50,000 deep", MapFormat::GeoJson,
         R"({"type": "Feature", "geometry": null, "properties": {"attribute1": 1, "a/b~": )" +
             Nest(R"({"x": )", "0", "}", 50000) + "}}",
         "at " + cut("/properties/a~1b~0" + Repeat("/x", 100)) + tooDeep},
        {"a bare array nested deep", MapFormat::GeoJson, Nest("[", "", "]", 50000),
         "at " + cut(Repeat("/0", 100)) + tooDeep},
        {"KML folders 200,000 deep", MapFormat::Kml,
         "<kml>" + Nest("<Folder>", "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>",
                        "</Folder>", 200000) + "</kml>",
         "line 1, at /kml/Folder/Folder/Folder/Folder/Folder/...: this KML file nests elements deeper than 128 "
         "levels."},
        {"KML geometries 200,000 deep", MapFormat::Kml,
         "<kml>\n<Placemark>" +
             Nest("<MultiGeometry>", "<Point><coordinates>1,2</coordinates></Point>", "</MultiGeometry>", 200000) +
             "</Placemark></kml>",
         "line 2, at /kml/Placemark/MultiGeometry/MultiGeometry/MultiGeometry/MultiGeometry/...: this KML file "
         "nests elements deeper than 128 levels."},
        {"GPX extensions 20,000 deep", MapFormat::Gpx,
         "<gpx>\n<wpt lat='1' lon='2'><extensions>\n" + Nest("<x>", "", "</x>", 20000) + "</extensions></wpt></gpx>",
         "line 3, at /gpx/wpt/extensions/x/x/x/...: this GPX file nests elements deeper than 128 levels."},
    };
    // Each case is built in full before it is read, so the refusal must come from depth and not
    // from size: the KML cases are only a few megabytes.
    for (const Case& c : cases) ExpectRefused(c);
}

// The limit refuses only what no real file has: one level less is read.
TEST(HostileFiles, NestingJustWithinTheLimitIsRead) {
    // The object, "properties" and 126 arrays: 128 levels.
    const auto json = [](std::size_t arrays) {
        return R"({"type": "Feature", "properties": {"x": )" + Nest("[", "", "]", arrays) +
               R"(}, "geometry": {"type": "Point", "coordinates": [1, 2]}})";
    };
    // Both sides of the limit are pinned: 126 arrays make exactly 128 levels and must be read with
    // one point, while json(127) makes 129 and is refused.
    vz::MapReadResult read = vz::ReadPoints(MapFormat::GeoJson, json(126), {});
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.records.size(), 1u);
    EXPECT_FALSE(vz::ReadPoints(MapFormat::GeoJson, json(127), {}).ok);

    // <kml>, 124 Folders, the Placemark, its Point and coordinates: 128
    // levels.
    const auto kml = [](std::size_t folders) {
        return "<kml>" + Nest("<Folder>", "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>",
                              "</Folder>", folders) + "</kml>";
    };
    // The count is 1 + 124 + 3 = 128 levels and is read; kml(125) makes 129 and is refused, so
    // element nesting uses the same 128 bound as JSON.
    read = vz::ReadPoints(MapFormat::Kml, kml(124), {});
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.records.size(), 1u);
    EXPECT_FALSE(vz::ReadPoints(MapFormat::Kml, kml(125), {}).ok);
}

// Many tiny pieces: each would cost the parser many times its bytes.
TEST(HostileFiles, FilesOfTinyPiecesAreRefusedBeforeTheyFillMemory) {
    // "1" followed by a million commas is 1,000,001 fields, which the message reports against the
    // header's 2.
    std::string csvRow = "1" + std::string(1000000, ',');
    // XML: up to 65,536 nodes, beyond that one for every 8 bytes.
    const std::string dense = "<kml>" + Repeat("<a/>", 3u * 1024 * 1024) + "</kml>";
    const std::string denseBelow = "<kml>\n" + Repeat("<a/>", 65536) + "</kml>";
    // Attributes count toward the same limit as elements: the gpx element and its 65,536
    // attributes make 65,537 nodes.
    const std::string attributes = "<gpx\n" + Repeat(" a=''", 65536) + "/>";
    const Case cases[] = {
        {"more JSON values than allowed", MapFormat::GeoJson, "[" + Repeat("0,", 4u * 1024 * 1024) + "0]",
         "at /4194303: this GeoJSON file holds more than the 4194304 values a map file may hold."},
        {"more XML elements than any small file may have", MapFormat::Kml, denseBelow,
         "line 2: this KML file has more elements and attributes than a map file may hold (65536 for its size)."},
        {"more XML attributes than any small file may have", MapFormat::Gpx, attributes,
         "line 2: this GPX file has more elements and attributes than a map file may hold (65536 for its size)."},
        {"XML elements denser than one in 8 bytes", MapFormat::Kml, dense,
         "line 1: this KML file has more elements and attributes than a map file may hold (" +
             std::to_string(dense.size() / 8) + " for its size)."},
        {"a header of too many columns", MapFormat::Csv, "lat,lon" + std::string(1023, ',') + "\n1,2\n",
         "line 1: the header row has more than the 1024 columns a map file may have."},
        {"a row of a million fields", MapFormat::Csv, "lat,lon\n1,2\n" + csvRow + "\n",
         "line 3: 1000001 fields where the header has 2."},
        {"more points than a map file may hold", MapFormat::Csv, "lat,lon\n" + Repeat("1,2\n", 1024 * 1024 + 1),
         "line 1048578: the file has more points than the 1048576 a map file may hold."},
    };
    for (const Case& c : cases) ExpectRefused(c);
}

// Real files are not dense enough for the node limit: 10,000 points are
// well over the 65,536 nodes any file may have.
TEST(HostileFiles, LargeRealFilesAreRead) {
    // Written by our own writers, so each point costs as many nodes as a real file spends on it,
    // and 10,000 points pass the fixed floor by far while staying within one node per 8 bytes.
    const std::vector<vz::PointRecord> records = RandomMapPoints(10000, 3);
    for (MapFormat format : {MapFormat::Gpx, MapFormat::Kml}) {
        const vz::MapWriteResult written = vz::WritePoints(format, records, {});
        ASSERT_TRUE(written.ok) << written.message;
        vz::MapReadResult read = vz::ReadPoints(format, written.text, {});
        EXPECT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.records.size(), records.size());
    }
}

// A value of a megabyte where a number or a name belongs is quoted only in
// part.
TEST(HostileFiles, MessagesQuoteOnlyAnExcerpt) {
    // Excerpts are 40 characters (the "N" and 39 sevens in the GPX case) followed by "...". A
    // GeoJSON attribute value shows only 24. The unclosed string is refused with the JSON parser's
    // own words embedded, compared only up to the "*".
    const std::string huge(1 << 20, '7');
    const std::string x(1 << 20, 'x');
    const Case cases[] = {
        {"GPX latitude", MapFormat::Gpx, "<gpx><wpt lat='N" + huge + "' lon='2'/></gpx>",
         "line 1: the latitude \"N" + huge.substr(0, 39) + "...\" is not a number."},
        {"KML longitude", MapFormat::Kml,
         "<kml><Placemark><Point><coordinates>" + x + ",2</coordinates></Point></Placemark></kml>",
         "line 1: the longitude \"" + x.substr(0, 40) + "...\" is not a number."},
        {"KML root", MapFormat::Kml, "<" + x + "/>", "line 1: this is not a KML file: its root element is <" +
                                                          x.substr(0, 40) + "...>, not <kml>."},
        {"CSV latitude", MapFormat::Csv, "lat,lon\n" + x + ",2\n",
         "line 2: the latitude \"" + x.substr(0, 40) + "...\" is not a number of degrees."},
        {"GeoJSON attribute", MapFormat::GeoJson,
         R"({"type": "Feature", "properties": {"attribute1": ")" + x + R"("}, "geometry": null})",
         "feature 1: attribute1 \"" + x.substr(0, 24) + "...\" is not a whole number from 0 to 255."},
        {"GeoJSON position", MapFormat::GeoJson,
         R"({"type": "Point", "coordinates": [)" + Repeat("[1,2],", 1000) + "[1,2]]}",
         "geometry 1: a position must be [longitude, latitude], not [[1,2],[1,2],[1,2],[1,2],[1,2],*"},
        {"GeoJSON type", MapFormat::GeoJson, R"({"type": ")" + x + R"("})",
         "geometry 1: \"" + x.substr(0, 40) + "...\" is not a GeoJSON geometry type."},
        {"JSON string never closed", MapFormat::GeoJson, "{\"type\": \"" + x,
         "line 1: this GeoJSON file is not well-formed JSON (syntax error while parsing value - invalid string: "
         "missing closing quote; last read: '\"xxxxxxxxxx*"},
    };
    for (const Case& c : cases) ExpectRefused(c);
}

// The directory name takes a random number and the test's name. The member initializer runs as the
// fixture is built, and the current test info is set by then.
class FileLimit : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vz_hostile_" + std::to_string(std::random_device()()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// Up to the byte limit a file is read; one byte more is refused, on disk
// (before it is read: the file here is sparse) and as text.
TEST_F(FileLimit, OneByteBeyondTheLimitIsRefused) {
    const std::string atLimit = (dir / "at-limit.csv").string();
    // One blank row fills it up.
    std::string text = "lat,lon\n1,2\n";
    // Spaces pad the text to one byte below the limit, and the final newline makes it exactly
    // kMaxMapFileBytes bytes. The padding forms a blank third line, so only the one point is read.
    text.resize(vz::kMaxMapFileBytes - 1, ' ');
    text += '\n';
    std::ofstream(atLimit, std::ios::binary) << text;
    vz::MapReadResult read = vz::ReadPointFile(atLimit.c_str(), {});
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.records.size(), 1u);

    const std::string beyond = (dir / "beyond.gpx").string();
    std::ofstream(beyond, std::ios::binary) << "<gpx/>";
    // resize_file extends the six-byte file to one byte past the limit. The refusal must come from
    // the size alone and name the full path.
    std::filesystem::resize_file(beyond, vz::kMaxMapFileBytes + 1);
    read = vz::ReadPointFile(beyond.c_str(), {});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.message, beyond + " is too large to be a point file: a map file may have at most 33554432 bytes.");

    // The in-memory text is now one byte past the limit. Each text reader must refuse it with the
    // same message, which says "This file" since no name is known.
    text += '\n';
    for (MapFormat format : {MapFormat::Gpx, MapFormat::Kml, MapFormat::GeoJson, MapFormat::Csv}) {
        read = vz::ReadPoints(format, text, {});
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.message, "This file is too large to be a point file: a map file may have at most 33554432 bytes.");
    }
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

// Builds a record header: a type byte, then the length as four little-endian bytes. The length
// counts the 5-byte header too, so kOv2Point's 15 is 5 plus its 10 data bytes. `rest` is appended
// as given and need not agree with the length, which the cases below rely on.
std::string Ov2Record(unsigned char type, std::uint32_t length, const std::string& rest = "") {
    std::string bytes(1, static_cast<char>(type));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((length >> (8 * i)) & 0xFF);
    return bytes + rest;
}

// A simple point at (1, 2) degrees, named "a".
const std::string kOv2Point = Ov2Record(2, 15, std::string("\x40\x0d\x03\x00\xa0\x86\x01\x00" "a\0", 10));

// Lengths are the only structure OV2 has: every wrong one refuses the file
// at its record, and none makes the walk go back or stand still.
TEST(HostileFiles, Ov2LengthsThatCannotBeAreRefusedAtTheirByte) {
    // Byte offsets in these messages are where the offending record starts. The 15-byte point
    // makes the record after it begin at byte 15, where 5 + 20 = 25 bytes remain. A header alone
    // leaves 5 bytes against a length of 4,294,967,295. An index record is taken as 21 bytes, so
    // 15 present bytes cannot hold it. Errors in a point's values name the record number, not the
    // byte.
    const std::string tooShort = "a record of type 2 gives its length as ";
    const Case cases[] = {
        {"a zero length", MapFormat::Ov2, kOv2Point + Ov2Record(0, 0) + kOv2Point,
         "byte 15: a record of type 0 gives its length as 0 bytes, less than its own header. This is no OV2 file, "
         "or a damaged one."},
        {"a point shorter than its header", MapFormat::Ov2, Ov2Record(2, 12, std::string(20, '\0')),
         "byte 0: " + tooShort + "12 bytes, less than its own header.*"},
        {"a length past the end", MapFormat::Ov2, kOv2Point + Ov2Record(2, 100, std::string(20, '\0')),
         "byte 15: " + tooShort + "100 bytes, past the end of the file (25 bytes left).*"},
        {"the largest length", MapFormat::Ov2, Ov2Record(7, 0xFFFFFFFF),
         "byte 0: a record of type 7 gives its length as 4294967295 bytes, past the end of the file (5 bytes left).*"},
        {"a header cut short", MapFormat::Ov2, kOv2Point + std::string("\x02\x0f\x00", 3),
         "byte 15: the file ends inside the header of a record of type 2."},
        {"an index record cut short", MapFormat::Ov2, kOv2Point + Ov2Record(1, 36, std::string(10, '\0')),
         "byte 15: the file ends inside an index record (15 of its 21 bytes)."},
        {"a point beyond the pole", MapFormat::Ov2, Ov2Record(2, 14, std::string("\0\0\0\0\x40\x4b\x4c\x01\0", 9)),
         "record 1: the latitude 217.77216 is out of range (-90 to 90 degrees)."},
        {"a text file", MapFormat::Ov2, "lat,lon\n1,2\n", "byte 0: a record of type 108 gives its length as*"},
    };
    // None of these inputs may make the reader loop or read out of bounds; each is refused at the
    // first bad record, even when a valid point follows.
    for (const Case& c : cases) ExpectRefused(c);
}

// Deleted records, index records and kinds we do not read are stepped over
// by their length; a file of nothing else, as large as a file may be, reads
// as no points at once.
TEST(HostileFiles, Ov2RecordsThatAreNoPointsAreSteppedOver) {
    // The index record's length field of 57 is not used to step: the reader moves on after its 21
    // bytes, or the point behind it would be lost. The deleted record (9 bytes), the type 3 record
    // (20 bytes) and type 200 (a bare 5-byte header) are each skipped by their stated length,
    // leaving the two points.
    const std::string mixed = Ov2Record(1, 36 + 21, std::string(16, '\x7f')) + kOv2Point + Ov2Record(0, 9, "xxxx") +
                              Ov2Record(3, 20, std::string(15, 'e')) + Ov2Record(200, 5) + kOv2Point;
    vz::MapReadResult read = vz::ReadPoints(MapFormat::Ov2, mixed, {});
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(Hex(read.records), Hex(std::vector<vz::PointRecord>(2, DegreesRecord(1, 2))));

    // 6,710,886 deleted records of 5 bytes each come to 33,554,430 bytes, just under the file
    // limit. The reader must step over them all and return success with no records.
    read = vz::ReadPoints(MapFormat::Ov2, Repeat(Ov2Record(0, 5), vz::kMaxMapFileBytes / 5), {});
    EXPECT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(read.records.empty());
    // maxPoints caps a single read: 3,000 points against a limit of 2,999 are refused at record
    // 3000.
    read = vz::ReadPoints(MapFormat::Ov2, Repeat(kOv2Point, 3000), {.maxPoints = 2999});
    EXPECT_EQ(read.message, "record 3000: the file has more points than the 2999 that can be taken.");
}

}  // namespace
}  // namespace vztest
