// Files that cannot be taken are refused whole, with a message that names
// the line (or the GeoJSON feature); none gives a part of its points.
#include <gtest/gtest.h>

#include <random>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

using vz::MapFormat;

// One refused input: the format it is read as, its text, the whole message expected for it, and
// the point limit to read it under.
struct RefusalCase {
    MapFormat format;
    std::string text;
    std::string message;
    // The largest size_t, so the limit is never reached unless a case sets its own, as the cases
    // with 2 or 0 do.
    std::size_t maxPoints = static_cast<std::size_t>(-1);
};

// Reads one case and requires a whole refusal: not ok, no records at all, and a message equal to
// the expected one in full, not just its start.
void ExpectRefused(const RefusalCase& c) {
    // Puts the input text into any failure report, so it is clear which of the many cases in a
    // table failed.
    SCOPED_TRACE(c.text);
    vz::MapReadOptions options;
    // Only the point limit differs from the default options; everything else is read as an
    // ordinary call would read it.
    options.maxPoints = c.maxPoints;
    vz::MapReadResult read = vz::ReadPoints(c.format, c.text, options);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(read.message, c.message);
}

TEST(RefusedGpx, NamesTheLine) {
    const std::string head = "<?xml version='1.0'?>\n<gpx version='1.1' xmlns='http://www.topografix.com/GPX/1/1'>\n";
    const RefusalCase cases[] = {
        {MapFormat::Gpx, head + "<wpt lat='1' lon='2'/>\n<wpt lat='3' lon='4'>\n</gpx>\n",
         "line 5: this GPX file is not well-formed XML (start-end tags mismatch)."},
        {MapFormat::Gpx, "", "line 1: this GPX file is not well-formed XML (no document element found)."},
        {MapFormat::Gpx, "<?xml version='1.0'?>\n<kml/>", "line 2: this is not a GPX file: its root element is <kml>, not <gpx>."},
        {MapFormat::Gpx, head + "<wpt lat='1' lon='2'/>\n<wpt lat='90.0000001' lon='4'/>\n</gpx>",
         "line 4: the latitude 90.0000001 is out of range (-90 to 90 degrees)."},
        {MapFormat::Gpx, head + "<rte>\n<rtept lat='1' lon='-180.5'/></rte></gpx>",
         "line 4: the longitude -180.5 is out of range (-180 to 180 degrees)."},
        {MapFormat::Gpx, head + "<trk><trkseg>\n\n<trkpt lat='nan' lon='0'/></trkseg></trk></gpx>",
         "line 5: the latitude is NaN, not a number of degrees."},
        {MapFormat::Gpx, head + "<wpt lat='1'/></gpx>", "line 3: a <wpt> without its lon attribute."},
        {MapFormat::Gpx, head + "<wpt lat='N 48' lon='2'/></gpx>", "line 3: the latitude \"N 48\" is not a number."},
        {MapFormat::Gpx,
         head + "<wpt lat='1' lon='2'>\n<extensions><vz:attribute1 xmlns:vz='urn:vuzuzod-toolbox:point-attributes:1'>"
                "256</vz:attribute1></extensions></wpt></gpx>",
         "line 4: attribute1 \"256\" is not a whole number from 0 to 255."},
        {MapFormat::Gpx, head + "<wpt lat='1' lon='2'/>\n<wpt lat='3' lon='4'/>\n<wpt lat='5' lon='6'/>\n</gpx>",
         "line 5: the file has more points than the 2 that can be taken.", 2},
    };
    // Each case is checked on its own, so one wrong message does not hide the others.
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

TEST(RefusedKml, NamesTheLine) {
    const std::string head = "<kml xmlns='http://www.opengis.net/kml/2.2'>\n<Document>\n";
    const RefusalCase cases[] = {
        {MapFormat::Kml, head + "<Placemark>\n<Point><coordinates>1,2</coordinates></Pont></Placemark></Document></kml>",
         "line 4: this KML file is not well-formed XML (start-end tags mismatch)."},
        {MapFormat::Kml, "<gpx/>", "line 1: this is not a KML file: its root element is <gpx>, not <kml>."},
        {MapFormat::Kml,
         head + "<Placemark><LineString><coordinates>\n  1,2\n  3,4\n  5,95\n</coordinates></LineString>"
                "</Placemark></Document></kml>",
         "line 6: the latitude 95 is out of range (-90 to 90 degrees)."},
        {MapFormat::Kml, head + "<Placemark>\n<Point><coordinates>1,2 3,4</coordinates></Point></Placemark></Document></kml>",
         "line 4: a Point with more than one pair of coordinates."},
        {MapFormat::Kml, head + "<Placemark>\n<Point><coordinates/></Point></Placemark></Document></kml>",
         "line 4: a Point with no coordinates."},
        {MapFormat::Kml, head + "<Placemark><Point>\n<coordinates>12.5</coordinates></Point></Placemark></Document></kml>",
         "line 4: coordinates must be a longitude, a latitude and perhaps an altitude."},
        {MapFormat::Kml, head + "<Placemark><Point>\n<coordinates>1,2,3,4</coordinates></Point></Placemark></Document></kml>",
         "line 4: coordinates must be a longitude, a latitude and perhaps an altitude."},
        {MapFormat::Kml, head + "<Placemark><Point>\n<coordinates>1,,2</coordinates></Point></Placemark></Document></kml>",
         "line 4: a number is missing in the coordinates."},
        {MapFormat::Kml, head + "<Placemark><Point>\n<coordinates>east,2</coordinates></Point></Placemark></Document></kml>",
         "line 4: the longitude \"east\" is not a number."},
        {MapFormat::Kml,
         head + "<Placemark><gx:Track xmlns:gx='http://www.google.com/kml/ext/2.2'>\n<gx:coord>1 2 3</gx:coord>\n"
                "<gx:coord>1 200 3</gx:coord></gx:Track></Placemark></Document></kml>",
         "line 5: the latitude 200 is out of range (-90 to 90 degrees)."},
        {MapFormat::Kml,
         head + "<Placemark><ExtendedData>\n<Data name='attribute2'><value>-1</value></Data></ExtendedData>"
                "<Point><coordinates>1,2</coordinates></Point></Placemark></Document></kml>",
         "line 4: attribute2 \"-1\" is not a whole number from 0 to 255."},
        {MapFormat::Kml,
         head + "<Folder><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>\n"
                "<Placemark><LineString><coordinates>3,4\n5,6</coordinates></LineString></Placemark></Folder></Document></kml>",
         "line 5: the file has more points than the 2 that can be taken.", 2},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

TEST(RefusedGeoJson, NamesTheLineOrTheFeature) {
    // A valid Feature, used to put one good feature before a bad one, so the message must count
    // features from 1 and name the second.
    const std::string point = R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}})";
    const RefusalCase cases[] = {
        {MapFormat::GeoJson, "{\"type\": \"FeatureCollection\",\n \"features\": [\n" + point + "\n,]}",
         "line 4: this GeoJSON file is not well-formed JSON (syntax error while parsing value - unexpected ']'; "
         "expected '[', '{', or a literal)."},
        {MapFormat::GeoJson, "", "line 1: this GeoJSON file is not well-formed JSON (syntax error while parsing "
                                 "value - unexpected end of input; expected '[', '{', or a literal)."},
        {MapFormat::GeoJson, "[1, 2]", "This is not GeoJSON: the file is no object with a \"type\"."},
        {MapFormat::GeoJson, R"({"type": "FeatureCollection"})",
         "This is not GeoJSON: a FeatureCollection without its \"features\" array."},
        {MapFormat::GeoJson,
         R"({"type": "FeatureCollection", "features": [)" + point +
             R"(, {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, -91]}}]})",
         "feature 2: the latitude -91 is out of range (-90 to 90 degrees)."},
        {MapFormat::GeoJson, R"({"type": "MultiPoint", "coordinates": [[1, 2], [3, 4], [181, 0]]})",
         "geometry 1, point 3: the longitude 181 is out of range (-180 to 180 degrees)."},
        {MapFormat::GeoJson, R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1]}})",
         "feature 1: a position must be [longitude, latitude], not [1]."},
        {MapFormat::GeoJson, R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": ["1", "2"]}})",
         "feature 1: a position must be [longitude, latitude], not [\"1\",\"2\"]."},
        {MapFormat::GeoJson, R"({"type": "Feature", "geometry": {"type": "Circle", "coordinates": [1, 2]}})",
         "feature 1: \"Circle\" is not a GeoJSON geometry type."},
        {MapFormat::GeoJson, R"({"type": "Feature", "geometry": {"type": "Point"}})",
         "feature 1: a Point without coordinates."},
        {MapFormat::GeoJson, R"({"type": "Feature", "properties": {"attribute1": 2.5}, "geometry": null})",
         "feature 1: attribute1 2.5 is not a whole number from 0 to 255."},
        {MapFormat::GeoJson, R"({"type": "Feature", "properties": {"attribute2": 256}, "geometry": null})",
         "feature 1: attribute2 256 is not a whole number from 0 to 255."},
        {MapFormat::GeoJson, R"({"type": "FeatureCollection", "features": [{"type": "Point", "coordinates": [1, 2]}]})",
         "feature 1: this is not a Feature."},
        {MapFormat::GeoJson, "{\"type\": \"Point\",\n\"coordinates\": [1, 1e400]}",
         "line 2: this GeoJSON file has a number too large to read (1e400)."},
        {MapFormat::GeoJson,
         R"({"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}})",
         "feature 1, point 3: the file has more points than the 2 that can be taken.", 2},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

// Wraps one Point in 40 GeometryCollections. The reader must stop at some depth and refuse the
// whole file, not run out of stack.
TEST(RefusedGeoJson, CollectionsNestedWithoutEnd) {
    std::string nested = R"({"type": "Point", "coordinates": [1, 2]})";
    // Each pass adds one level outside the last, so the Point ends up 40 collections deep.
    for (int i = 0; i < 40; ++i) nested = R"({"type": "GeometryCollection", "geometries": [)" + nested + "]}";
    ExpectRefused({MapFormat::GeoJson, nested, "geometry 1: GeometryCollections nest too deep."});
}

TEST(RefusedCsv, NamesTheLine) {
    const RefusalCase cases[] = {
        {MapFormat::Csv, "", "The CSV file is empty: it has no header row naming latitude and longitude."},
        {MapFormat::Csv, "\r\n\r\n", "The CSV file is empty: it has no header row naming latitude and longitude."},
        {MapFormat::Csv, "48.1,x\n", "line 1: the header row names no latitude column (lat, latitude, y or point_y)."},
        {MapFormat::Csv, "\nname,lat\n", "line 2: the header row names no longitude column (lon, lng, long, longitude, x or point_x)."},
        {MapFormat::Csv, "lat,lon,Latitude\n", "line 1: the header names two latitude columns (1 and 3)."},
        {MapFormat::Csv, "lat,lon\n1,2\n3\n", "line 3: 1 field where the header has 2."},
        {MapFormat::Csv, "lat,lon\n1,2\n3,4,5\n", "line 3: 3 fields where the header has 2."},
        {MapFormat::Csv, "name,lat,lon\n\"a\nb\",1,2\n\"c,3,4\n5,6\n", "line 4: a quoted field is not closed."},
        {MapFormat::Csv, "name,lat,lon\n\"a\"b,1,2\n", "line 2: text follows the closing quote of a field."},
        {MapFormat::Csv, "lat,lon\n1,2\n,4\n", "line 3: the latitude is missing."},
        {MapFormat::Csv, "lat;lon\n1;2\n3;4,5,6\n", "line 3: the longitude \"4,5,6\" is not a number of degrees."},
        {MapFormat::Csv, "lat,lon\n1,2\n\n-90.5,4\n", "line 4: the latitude -90.5 is out of range (-90 to 90 degrees)."},
        {MapFormat::Csv, "lat,lon\n1,inf\n", "line 2: the longitude is infinity, not a number of degrees."},
        {MapFormat::Csv, "lat,lon,attribute1\n1,2,x\n", "line 2: attribute1 \"x\" is not a whole number from 0 to 255."},
        {MapFormat::Csv, "lat,lon\n1,2\n3,4\n5,6\n7,8\n", "line 4: the file has more points than the 2 that can be taken.", 2},
        {MapFormat::Csv, "lat,lon\n1,2\n", "line 2: the file has more points than the 0 that can be taken.", 0},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

// X and Y, and WKT points: what cannot be a point is refused by its line.
TEST(Refusals, GisColumns) {
    // X is a longitude column, so "X,name" has no latitude, and "x,lon,y" names two longitude
    // columns; a WKT column has to hold exactly POINT (longitude latitude).
    const RefusalCase cases[] = {
        {MapFormat::Csv, "X,name\n1,2\n", "line 1: the header row names no latitude column (lat, latitude, y or point_y)."},
        {MapFormat::Csv, "x,lon,y\n", "line 1: the header names two longitude columns (1 and 2)."},
        {MapFormat::Csv, "WKT,name\n\"POINT (1 2)\",a\n\"LINESTRING (1 2, 3 4)\",b\n",
         "line 3: the WKT \"LINESTRING (1 2, 3 4)\" is not a point, POINT (longitude latitude)."},
        {MapFormat::Csv, "WKT\nPOINT EMPTY\n", "line 2: the WKT \"POINT EMPTY\" is not a point, POINT (longitude latitude)."},
        {MapFormat::Csv, "WKT\n\"POINT (1)\"\n", "line 2: the WKT \"POINT (1)\" is not a point, POINT (longitude latitude)."},
        {MapFormat::Csv, "WKT\n\"POINT (1 2) x\"\n", "line 2: the WKT \"POINT (1 2) x\" is not a point, POINT (longitude latitude)."},
        {MapFormat::Csv, "WKT,n\n,a\n", "line 2: the WKT point is missing."},
        {MapFormat::Csv, "WKT\n\"POINT (1 95)\"\n", "line 2: the latitude 95 is out of range (-90 to 90 degrees)."},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

// A POI file is longitude first. One whose latitudes go beyond 90 degrees
// while every line fits the other way round has its columns swapped: it is
// refused, naming the line, and never read either way.
TEST(Refusals, PoiCsvSwappedOrBroken) {
    const std::string swapped =
        "line 2: the latitude 151.2093 is beyond 90 degrees. A CSV without a header row gives longitude first, then "
        "latitude; every line of this file fits the other way round, so its two columns seem to be swapped. Add a "
        "header row naming them (lat,lon) to read it that way.";
    const RefusalCase cases[] = {
        {MapFormat::Csv, "48.1374,11.5755,\"Munich\"\n-33.8688,151.2093,\"Sydney\"\n40.4,-3.7\n", swapped},
        {MapFormat::Csv, "# remark\n48.1374,11.5755\r\n-33.8688,151.2093\r\n", "line 3" + swapped.substr(6)},
        // The other way round does not fit either: the plain range message.
        {MapFormat::Csv, "100,95\n", "line 1: the latitude 95 is out of range (-90 to 90 degrees)."},
        {MapFormat::Csv, "120,10\n10,95\n", "line 2: the latitude 95 is out of range (-90 to 90 degrees)."},
        {MapFormat::Csv, "10,95\n120,10\n", "line 1: the latitude 95 is out of range (-90 to 90 degrees)."},
        {MapFormat::Csv, "10,95\nx,10\n", "line 1: the latitude 95 is out of range (-90 to 90 degrees)."},
        {MapFormat::Csv, "1,2\n3\n",
         "line 2: 1 field where a point of a CSV without a header row has longitude, then latitude."},
        {MapFormat::Csv, "1,2\nx,3\n", "line 2: the longitude \"x\" is not a number of degrees."},
        {MapFormat::Csv, "1,2\n3,\n", "line 2: the latitude is missing."},
        {MapFormat::Csv, "1,2,\"a\n3,4\n", "line 1: a quoted field is not closed."},
        {MapFormat::Csv, "1,2\n3,4\n5,6\n", "line 3: the file has more points than the 2 that can be taken.", 2},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

// Damaged files of every format, byte by byte: each is read or refused with
// a message, never crashes, and never gives a refused file's points.
TEST(DamagedFiles, AreReadOrRefusedWhole) {
    // Seeded, so every run damages the same texts in the same ways and a failure can be repeated.
    std::vector<vz::PointRecord> records = RandomMapPoints(20, 5);
    std::mt19937 random(99);
    for (MapFormat format : {MapFormat::Gpx, MapFormat::Kml, MapFormat::GeoJson, MapFormat::Csv}) {
        // The intact text for each format; the loop below damages a fresh copy of it in every
        // round.
        const std::string original = vz::WritePoints(format, records, {}).text;
        for (int round = 0; round < 2000; ++round) {
            std::string text = original;
            // One to four changes per round: with 2000 rounds, that gives each format several
            // thousand changed places.
            int damage = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < damage; ++i) {
                // A place anywhere in the current text, which earlier changes may already have
                // shortened or lengthened.
                std::size_t at = random() % text.size();
                // Three kinds of change, chosen evenly: overwrite a byte with any value, delete a
                // run of 1 to 8 bytes, or insert one character.
                switch (random() % 3) {
                    case 0: text[at] = static_cast<char>(random()); break;
                    // erase removes at most what is left after at, so a run near the end is only
                    // cut short.
                    case 1: text.erase(at, 1 + random() % 8); break;
                    // The 16 characters are those that carry the structure of XML, JSON and CSV,
                    // and the number syntax: brackets, quotes, separators, the line break, and
                    // parts of numbers.
                    default: text.insert(at, 1, "<>\"',;[]{}&\n.-e0"[random() % 16]); break;
                }
            }
            // Either outcome is allowed here, because much damage, such as a changed digit, still
            // leaves a file that can be read.
            vz::MapReadResult read = vz::ReadPoints(format, text, {});
            if (read.ok) {
                // A file that is taken must not also carry a message.
                EXPECT_TRUE(read.message.empty());
            } else {
                // The rule every format keeps: a refused file gives none of its points, and says
                // why.
                EXPECT_TRUE(read.records.empty());
                EXPECT_FALSE(read.message.empty());
            }
        }
    }
}

}  // namespace
}  // namespace vztest
