// Files from other programs: each gives exactly these records, in this
// order. Points without attributes get the caller's (7 and 9 here).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

using vz::MapFormat;

// The attribute bytes handed to every reader through MapReadOptions. A point the file gives
// without attributes must come back with exactly these, so a reader that used defaults of its own
// would show up as a byte mismatch in the hex comparison.
constexpr std::uint8_t kDefault1 = 7;
constexpr std::uint8_t kDefault2 = 9;

// A point the file gives without attributes.
vz::PointRecord Plain(double latitude, double longitude) {
    // Latitude and longitude go through in the order they arrive, so each expected record in the
    // cases below is written latitude first, even for formats whose files put longitude first.
    return DegreesRecord(latitude, longitude, kDefault1, kDefault2);
}

// One input and the exact records it must yield. `what` labels the case in failure traces, `text`
// is the whole file content, and an empty `expected` requires the reader to succeed with no
// records at all.
struct ForeignCase {
    const char* what;
    MapFormat format;
    std::string text;
    std::vector<vz::PointRecord> expected;
};

// Reads a data file whole and in binary mode, so line ends and byte order marks reach the reader
// unchanged. A missing or empty file only records a failure here and returns empty text; the case
// still runs and then fails again on its records.
std::string DataFile(const char* name) {
    std::ifstream file(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// Success must come with an empty message, so a reader that warns while it reads fails here too.
// Records are compared as hex strings, which catches a difference in any byte, including the sign
// bit of a zero coordinate, as well as a change of order or count.
void ExpectReads(const ForeignCase& c) {
    SCOPED_TRACE(c.what);
    vz::MapReadOptions options;
    options.attribute1 = kDefault1;
    options.attribute2 = kDefault2;
    vz::MapReadResult read = vz::ReadPoints(c.format, c.text, options);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_TRUE(read.message.empty());
    EXPECT_EQ(Hex(read.records), Hex(c.expected));
}

// Each case holds its records in document order. In attributes.gpx a point may give one attribute
// and not the other: the one it lacks takes the caller's default on its own, as 11, 21 keeps
// kDefault1 beside its own 200. The prefixed case also shows spaces and a plus sign around a
// number, and an exponent, accepted in attribute values.
TEST(ForeignGpx, WaypointsRoutesAndTracksInDocumentOrder) {
    const ForeignCase cases[] = {
        {"tracklog.gpx", MapFormat::Gpx, DataFile("tracklog.gpx"),
         {Plain(48.1374, 11.5755), Plain(48.15, 11.6), Plain(48.2, 11.65), Plain(48.137412345, 11.575498765),
          Plain(48.137501, 11.575612), Plain(-33.8688, -151.2093), Plain(0, -0.0001)}},
        {"version10.gpx", MapFormat::Gpx, DataFile("version10.gpx"),
         {Plain(52.5163, 13.3777), Plain(52.52, 13.405), Plain(52.521, 13.41)}},
        {"attributes.gpx", MapFormat::Gpx, DataFile("attributes.gpx"),
         {DegreesRecord(10, 20, 1, 2), DegreesRecord(11, 21, kDefault1, 200), DegreesRecord(12, 22, 255, 0),
          Plain(13, 23)}},
        {"prefixed elements and a byte order mark", MapFormat::Gpx,
         "\xEF\xBB\xBF<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1' version='1.1'>"
         "<g:wpt lat=' +1.5 ' lon='-2e1'/></g:gpx>",
         {Plain(1.5, -20)}},
        {"no points at all", MapFormat::Gpx, "<gpx version='1.1'><metadata><name>x</name></metadata></gpx>", {}},
    };
    // "no points at all" must still succeed; a GPX file of metadata alone yields an empty list,
    // not an error.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// KML writes longitude before latitude, so "-1.25 , 2.5 , 100" gives latitude 2.5 and longitude
// -1.25. Spaces around the commas are allowed and the altitude is dropped. gx:coord separates its
// values with spaces or tabs, and its when elements yield nothing. Every gx:Track of a
// gx:MultiTrack is read in turn.
TEST(ForeignKml, PlacemarksInFoldersAndTheirLines) {
    const ForeignCase cases[] = {
        {"folders.kml", MapFormat::Kml, DataFile("folders.kml"),
         {Plain(48.8584, 2.2945), Plain(48.86, 2.295), Plain(48.861, 2.3), Plain(48.862, 2.305),
          DegreesRecord(40.7484, -73.9857, 17, 34), DegreesRecord(40.6892, -74.0445, 17, 34),
          DegreesRecord(40.7, -74.0, 17, 34), Plain(35.6895, 139.6917)}},
        {"prefixed elements", MapFormat::Kml,
         "<kml:kml xmlns:kml='http://www.opengis.net/kml/2.2'><kml:Placemark><kml:Point>"
         "<kml:coordinates>\n\t-1.25 , 2.5 , 100\n</kml:coordinates></kml:Point></kml:Placemark></kml:kml>",
         {Plain(2.5, -1.25)}},
        {"a recorded track", MapFormat::Kml,
         "<kml xmlns='http://www.opengis.net/kml/2.2' xmlns:gx='http://www.google.com/kml/ext/2.2'><Document>"
         "<Placemark><gx:MultiTrack><gx:Track><when>2026-05-17T07:12:00Z</when><when>2026-05-17T07:12:05Z</when>"
         "<gx:coord>11.5755 48.1374 519</gx:coord><gx:coord> 11.5756\t48.1375 </gx:coord></gx:Track>"
         "<gx:Track><gx:coord>-1 -2 0</gx:coord></gx:Track></gx:MultiTrack></Placemark></Document></kml>",
         {Plain(48.1374, 11.5755), Plain(48.1375, 11.5756), Plain(-2, -1)}},
        {"a line without coordinates", MapFormat::Kml,
         "<kml><Placemark><LineString><coordinates> </coordinates></LineString></Placemark></kml>", {}},
    };
    // The last case pins that an empty coordinates element is no error: the line yields no
    // records.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// GeoJSON positions are [longitude, latitude, elevation?], so [13.4, 52.5, 34.0] gives latitude
// 52.5. A null geometry yields nothing, and so does the Polygon: its ring adds no record to the
// expected list. Feature properties apply to every point in the feature; attribute2 given as the
// string "2" is taken as 2. In the GeometryCollection, attribute2 of 255 reaches both nested
// points while attribute1 falls back to the default.
TEST(ForeignGeoJson, PointsOfEveryKindOfContainer) {
    const ForeignCase cases[] = {
        {"a collection of every geometry", MapFormat::GeoJson,
         R"({"type": "FeatureCollection", "features": [
              {"type": "Feature", "properties": {"name": "A", "attribute1": 1, "attribute2": "2"},
               "geometry": {"type": "Point", "coordinates": [13.4, 52.5, 34.0]}},
              {"type": "Feature", "properties": null, "geometry": null},
              {"type": "Feature", "properties": {}, "geometry":
                 {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]}},
              {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[5.5, -6.5], [7, 8]]}},
              {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0,0],[1,0],[1,1],[0,0]]]}},
              {"type": "Feature", "geometry": {"type": "MultiLineString", "coordinates": [[[9, 10]], [[11, 12]]]}},
              {"type": "Feature", "properties": {"attribute2": 255}, "geometry": {"type": "GeometryCollection",
                 "geometries": [{"type": "Point", "coordinates": [-180, -90]},
                                {"type": "MultiPoint", "coordinates": [[180, 90]]}]}}
            ]})",
         {DegreesRecord(52.5, 13.4, 1, 2), Plain(2, 1), Plain(4, 3), Plain(-6.5, 5.5), Plain(8, 7), Plain(10, 9),
          Plain(12, 11), DegreesRecord(-90, -180, kDefault1, 255), DegreesRecord(90, 180, kDefault1, 255)}},
        {"one feature", MapFormat::GeoJson,
         R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1e-7, -1E-7]}, "properties": null})",
         {Plain(-1e-7, 1e-7)}},
        {"a bare geometry", MapFormat::GeoJson, R"({"coordinates": [[0.5, 0.25]], "type": "MultiPoint"})",
         {Plain(0.25, 0.5)}},
        {"an empty collection", MapFormat::GeoJson, R"({"type": "FeatureCollection", "features": []})", {}},
    };
    // The bare geometry and the lone Feature show that a reader also takes a top-level object that
    // is not a FeatureCollection.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// Header names are matched without regard to case or order and after trimming spaces, as " lat ,
// lon " shows. A semicolon separator brings decimal commas with it. The "-0" latitude must keep
// its sign, which the hex comparison checks. Empty attribute fields take the defaults, as the row
// ",3,,4" shows. Rows end at LF, at CRLF or at a lone CR, and blank lines are skipped.
TEST(ForeignCsv, ColumnsByTheirUsualNamesInAnyOrder) {
    const ForeignCase cases[] = {
        {"semicolons and decimal commas", MapFormat::Csv,
         "Name;Latitude;Longitude\r\nMarienplatz;48,1374;11,5755\r\nSouth;-33.8688;-151.2093\r\n",
         {Plain(48.1374, 11.5755), Plain(-33.8688, -151.2093)}},
        {"longitude first, name between", MapFormat::Csv, "lon,name,lat\n11.5,a,48.1\n-0.5,b,-0\n",
         {Plain(48.1, 11.5), Plain(-0.0, -0.5)}},
        {"upper case short names", MapFormat::Csv, "LNG,LAT\n1,2\n", {Plain(2, 1)}},
        {"long", MapFormat::Csv, "Lat,Long,Elevation\n1,2,300\n", {Plain(1, 2)}},
        {"quoted fields with commas, quotes and a line break", MapFormat::Csv,
         "\"name\",\"latitude\",\"longitude\"\n\"Smith, \"\"Bob\"\"\",\"1.5\",\"2.5\"\n\"two\nlines\", 3 , \"4\"\n",
         {Plain(1.5, 2.5), Plain(3, 4)}},
        {"attribute columns, some empty", MapFormat::Csv,
         "attribute2,latitude,attribute1,longitude\n20,1,10,2\n,3,,4\n255,5,0,6\n",
         {DegreesRecord(1, 2, 10, 20), Plain(3, 4), DegreesRecord(5, 6, 0, 255)}},
        {"byte order mark, blank lines, no final line break", MapFormat::Csv,
         "\xEF\xBB\xBF\n lat , lon \n\n1,2\n\n3,4", {Plain(1, 2), Plain(3, 4)}},
        {"a header only", MapFormat::Csv, "latitude,longitude\r\n", {}},
        {"a lone carriage return ends a row", MapFormat::Csv, "lat,lon\r1,2\r3,4\r", {Plain(1, 2), Plain(3, 4)}},
    };
    // A header with no rows is a valid file with no points.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// GIS exports: X and Y are longitude and latitude; a WKT column holds the
// point where no coordinate columns are.
TEST(ForeignCsv, GisColumnsXYAndWkt) {
    // X comes before Y in value terms even when the columns are not in that order: "fid;y;x" with
    // "48,1;11,5" gives latitude 48.1. In the WKT column, "POINT Z (1 2 300)" yields latitude 2
    // and longitude 1, with Z dropped. When coordinate columns and a WKT column are both present,
    // the columns win and "POINT (9 9)" is ignored.
    const ForeignCase cases[] = {
        {"X and Y", MapFormat::Csv, "X,Y,name\n11.5,48.1,a\n-0.5,51.5,b\n", {Plain(48.1, 11.5), Plain(51.5, -0.5)}},
        {"x and y", MapFormat::Csv, "fid;y;x\n1;48,1;11,5\n", {Plain(48.1, 11.5)}},
        {"POINT_X and POINT_Y", MapFormat::Csv, "OBJECTID,POINT_Y,POINT_X,attribute1\n1,-33.5,151.25,4\n",
         {DegreesRecord(-33.5, 151.25, 4, kDefault2)}},
        {"WKT points", MapFormat::Csv,
         "WKT,name\n\"POINT (11.5 48.1)\",a\n\"point(-0.5  51.5)\",b\n\"POINT Z (1 2 300)\",c\n",
         {Plain(48.1, 11.5), Plain(51.5, -0.5), Plain(2, 1)}},
        {"gis.csv", MapFormat::Csv, DataFile("gis.csv"), {Plain(48.1374, 11.5755), Plain(40.41678, -3.70379)}},
        {"wkt.csv", MapFormat::Csv, DataFile("wkt.csv"), {Plain(48.1374, 11.5755), Plain(40.41678, -3.70379)}},
        {"coordinate columns before WKT", MapFormat::Csv, "WKT,lat,lon\n\"POINT (9 9)\",1,2\n", {Plain(1, 2)}},
    };
    // gis.csv and wkt.csv must give the same two points, so the two ways of holding a place agree.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// POI files: no header, longitude first, then a name and a remark; remark
// lines, any line end and a byte order mark. Only our own remark gives the
// attribute bytes.
TEST(ForeignCsv, PoiLinesWithoutAHeaderGiveLongitudeFirst) {
    // Lines starting with ';' or '#', even after spaces, are remarks and yield no point. In the
    // attribute remark both values must be valid bytes, or the whole remark is ignored:
    // "attribute2=256" makes both attributes fall back to 7 and 9, and a remark giving only
    // attribute1 does too. Fields past the fourth are ignored.
    const ForeignCase cases[] = {
        {"poi.csv", MapFormat::Csv, DataFile("poi.csv"),
         {Plain(48.1374, 11.5755), Plain(40.41678, -3.70379), Plain(-33.8688, 151.2093)}},
        {"two numbers a line", MapFormat::Csv, "11.5755,48.1374\n-0.1246,51.5007\n",
         {Plain(48.1374, 11.5755), Plain(51.5007, -0.1246)}},
        {"quoted names and remarks with commas, quotes and a line break", MapFormat::Csv,
         "8.5,47.3,\"Zurich, \"\"HB\"\"\",\"speed 50, fixed\"\n 9.1 , 45.4 ,\"two\nlines\"\n-3.7,40.4,plain name\n",
         {Plain(47.3, 8.5), Plain(45.4, 9.1), Plain(40.4, -3.7)}},
        {"remark lines, CR LF, byte order mark, blank lines", MapFormat::Csv,
         "\xEF\xBB\xBF; POI list, made by hand\r\n# longitude,latitude,\"name\"\r\n  ; indented\r\n1,2,\"a\"\r\n\r\n"
         "# between\r\n3,4\r\n",
         {Plain(2, 1), Plain(4, 3)}},
        {"a lone carriage return ends a line", MapFormat::Csv, "1,2\r3,4\r", {Plain(2, 1), Plain(4, 3)}},
        {"semicolons and decimal commas", MapFormat::Csv, "11,5;48,1;\"Munich\"\n", {Plain(48.1, 11.5)}},
        {"our own remark gives the attributes, another does not", MapFormat::Csv,
         "2,1,\"Point 1\",\"attribute1=10 attribute2=20\"\n4,3,\"x\",\"attribute1=10 attribute2=256\"\n"
         "6,5,\"x\",\"attribute1=1\"\n",
         {DegreesRecord(1, 2, 10, 20), Plain(3, 4), Plain(5, 6)}},
        {"fields past the remark are the file's own", MapFormat::Csv, "1,2,a,b,c,d\n", {Plain(2, 1)}},
    };
    // "two numbers a line" shows that the name and remark fields are optional.
    for (const ForeignCase& c : cases) ExpectReads(c);
}

// ReadPointFile takes the reader from the file name's extension. The counts match what ExpectReads
// gets from the same files above: 3 from version10.gpx and 8 from folders.kml. A .txt name is
// refused by name alone, with a message that gives only the base name. A file that cannot be
// opened gives a message naming the file.
TEST(ReadPointFile, ChoosesTheReaderByTheName) {
    vz::MapReadResult read = vz::ReadPointFile(TEST_DATA_DIR "/version10.gpx", {});
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.records.size(), 3u);

    read = vz::ReadPointFile(TEST_DATA_DIR "/folders.kml", {});
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.records.size(), 8u);

    read = vz::ReadPointFile(TEST_DATA_DIR "/points.txt", {});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.message, "points.txt is a user point file, not a map format.");

    read = vz::ReadPointFile(TEST_DATA_DIR "/missing.gpx", {});
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.message.find("Cannot open"), std::string::npos) << read.message;
    EXPECT_NE(read.message.find("missing.gpx"), std::string::npos) << read.message;
}

}  // namespace
}  // namespace vztest
