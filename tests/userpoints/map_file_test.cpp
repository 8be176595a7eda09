// User points through the map formats, by the buttons: saved as GPX, KML,
// GeoJSON or CSV, changed as a map program would change them, and written
// back; refusals that keep every point and send nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "formats/map_coordinates.h"
#include "formats/map_formats.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

Record FromDegrees(float latitude, float longitude, std::uint8_t a1, std::uint8_t a2) {
    vz::PointRecord r = vz::MakePointRecord(latitude * 3600.0f, longitude * 3600.0f, a1, a2);
    Record out;
    std::copy(std::begin(r.bytes), std::end(r.bytes), out.begin());
    return out;
}

// A point as a file gives it in degrees, converted as the readers convert it.
Record FromFileDegrees(double latitude, double longitude) {
    vz::PointRecord r = vz::MakePointRecord(vz::ConvertDegreesToArcSeconds(latitude),
                                            vz::ConvertDegreesToArcSeconds(longitude), 0, 0);
    Record out;
    std::copy(std::begin(r.bytes), std::end(r.bytes), out.begin());
    return out;
}

// Places a user might have stored, negative zero and the edges included.
Records Places() {
    return {FromDegrees(51.50069f, -0.12458f, 0x01, 0x30), FromDegrees(-33.85678f, 151.21529f, 0x02, 0xFF),
            FromDegrees(-0.0f, 0.0f, 0x00, 0x00), FromDegrees(90.0f, -180.0f, 0x7F, 0x80),
            FromDegrees(40.41678f, -3.70379f, 0x03, 0x3C)};
}

class MapFileTest : public UserPointTest {
protected:
    void Save(const std::string& path) {
        AnswerSaveDialog("ALL");
        ui.expectFileDialog(path);
        Press(res::kReadUserDataButton);
    }
    void WriteBack(const std::string& path) {
        ui.expectFileDialog(path);
        Press(res::kWriteUserDataButton);
    }
    void Erase() {
        ui.expectBox("Delete ALL User Data ?\nAll " + std::to_string(StoredCount()) + " user points will be lost.",
                     plat::kAnswerOk);
        Press(res::kEraseUserDataButton);
    }
};

// Saved, emptied, written back: the device holds the very same bytes, in
// every format, negative zero and attributes included.
TEST_F(MapFileTest, EveryFormatGivesBackTheSameBytes) {
    for (const char* name : {"points.gpx", "points.kml", "points.kmz", "points.geojson", "points.csv"}) {
        SCOPED_TRACE(name);
        Restart();
        Seed(Places());
        const std::string path = (temp / name).string();
        Save(path);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "Saved 5 user points to " + path);
        Erase();
        ASSERT_EQ(StoredCount(), 0);
        WriteBack(path);
        EXPECT_EQ(StoredRecords(), Places());
        for (const auto& box : ui.boxes()) EXPECT_NE(box.title, "Error") << box.text;
    }
}

// A point added in a map program comes in with the attribute bytes 0 and 0;
// the others keep theirs.
TEST_F(MapFileTest, PointAddedOnAMapIsWrittenToo) {
    Seed(Places());
    const std::string path = (temp / "trip.gpx").string();
    Save(path);
    std::string gpx = ReadFileBytes(path);
    const std::size_t end = gpx.rfind("</gpx>");
    ASSERT_NE(end, std::string::npos);
    gpx.insert(end, "<wpt lat=\"10.5\" lon=\"20.25\"><name>added on a map</name></wpt>\n");
    WriteFileBytes(path, gpx);
    Erase();
    WriteBack(path);
    Records want = Places();
    want.push_back(FromDegrees(10.5f, 20.25f, 0, 0));
    EXPECT_EQ(StoredRecords(), want);
}

// A record that no map can show is never dropped without the user's word.
TEST_F(MapFileTest, RecordsThatCannotStandOnAMapAreLeftOutOnlyWhenTheUserSaysSo) {
    Records records = Places();
    records[1] = FromDegrees(95.0f, 10.0f, 1, 1);  // beyond the pole
    const std::string question =
        "1 of the 5 records cannot stand on a map (record 2). Record 2: its latitude 95 is beyond 90 degrees. Nothing was "
        "written.\nSave the other points and leave these out?";
    for (int answer : {plat::kAnswerCancel, plat::kAnswerOk}) {
        SCOPED_TRACE(answer);
        Restart();
        Seed(records);
        const std::string path = (temp / "points.kml").string();
        ui.expectBox(question, answer);
        Save(path);
        EXPECT_EQ(std::filesystem::exists(path), answer == plat::kAnswerOk);
        if (answer == plat::kAnswerOk) {
            EXPECT_EQ(ui.text(dlg, res::kStatusText), "Saved 4 user points to " + path + " (1 left out)");
        }
    }
}

// Saved as the POI CSV type (no header, longitude first), emptied, written
// back: the same bytes. A POI file from elsewhere, remark lines and quoted
// names included, writes its points with the attribute bytes 0 and 0.
TEST_F(MapFileTest, PoiCsvSavedAndWrittenBack) {
    Seed(Places());
    const std::string path = (temp / "points.csv").string();
    AnswerSaveDialog("ALL");
    ui.expectFileDialogOfType(path, "POI CSV");
    Press(res::kReadUserDataButton);
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "-0.12458,51.50069,\"Point 1\",\"attribute1=1 attribute2=48\"\r\n");
    Erase();
    WriteBack(path);
    EXPECT_EQ(StoredRecords(), Places());
    for (const auto& box : ui.boxes()) EXPECT_NE(box.title, "Error") << box.text;
}

// The files owners trade, by the Write button: each appends its points,
// with the attribute bytes 0 and 0, after the ones the device holds.
TEST_F(MapFileTest, FilesOwnersTradeAreWrittenByTheButton) {
    const Records traded = {FromFileDegrees(48.1374, 11.5755), FromFileDegrees(40.41678, -3.70379)};
    const struct {
        const char* name;
        std::string bytes;
        Records want = {};
    } cases[] = {
        // gpsbabel's, from cams.gpx: two of its coordinates are one unit off.
        {"cams.ov2", ReadFileBytes(FORMATS_DATA_DIR "/cams.ov2"),
         {FromFileDegrees(48.1374, 11.5755), FromFileDegrees(40.41678, -3.70378), FromFileDegrees(-33.86881, 121.20929)}},
        // gpsbabel's KML of cams.gpx, zipped by zip.
        {"cams.kmz", ReadFileBytes(FORMATS_DATA_DIR "/cams.kmz"),
         {FromFileDegrees(48.1374, 11.5755), FromFileDegrees(40.41678, -3.70379), FromFileDegrees(-33.86882, 121.20929)}},
        {"speedcams.csv", "; speed cameras\r\n11.5755,48.1374,\"Munich, \"\"Stachus\"\"\",\"50\"\r\n"
                          "# none here\r\n-3.70379,40.41678,\"Madrid\"\r\n"},
        {"gis.csv", "OBJECTID,NAME,POINT_X,POINT_Y\n1,Munich,11.5755,48.1374\n2,Madrid,-3.70379,40.41678\n"},
        {"wkt.csv", "WKT,name\n\"POINT (11.5755 48.1374)\",Munich\n\"POINT (-3.70379 40.41678)\",Madrid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Seed(Places());
        const std::string path = (temp / c.name).string();
        WriteFileBytes(path, c.bytes);
        WriteBack(path);
        Records want = Places();
        const Records& added = c.want.empty() ? traded : c.want;
        want.insert(want.end(), added.begin(), added.end());
        EXPECT_EQ(StoredRecords(), want);
        for (const auto& box : ui.boxes()) EXPECT_NE(box.title, "Error") << box.text;
    }
}

// OV2 keeps no attribute bytes: the save says so and goes on only when the
// user says to. Points it keeps whole come back from the device as the very
// same file.
TEST_F(MapFileTest, Ov2AsksBeforeItChangesPointsAndComesBackAsTheSameFile) {
    const std::string question =
        "OV2 keeps each coordinate to 0.00001 degree and no attribute bytes: 5 of the 5 points will not come back as "
        "they are from the file (record 1: its attribute bytes 1 and 48 come back as 0 and 0).\nSave them so?";
    for (int answer : {plat::kAnswerCancel, plat::kAnswerOk}) {
        SCOPED_TRACE(answer);
        Restart();
        Seed(Places());
        const std::string path = (temp / "places.ov2").string();
        ui.expectBox(question, answer);
        Save(path);
        EXPECT_EQ(std::filesystem::exists(path), answer == plat::kAnswerOk);
    }

    Restart();
    const std::string first = (temp / "first.ov2").string();
    WriteFileBytes(first, ReadFileBytes(FORMATS_DATA_DIR "/cams.ov2"));
    WriteBack(first);
    const std::string ours = (temp / "ours.ov2").string();
    Save(ours);
    Erase();
    WriteBack(ours);
    const std::string again = (temp / "again.ov2").string();
    Save(again);
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(ours));
    EXPECT_EQ(ReadFileBytes(ours).size(), 3u * 21);
    for (const auto& box : ui.boxes()) EXPECT_NE(box.title, "Error") << box.text;
}

// Latitude first without a header: refused by its line, nothing sent.
TEST_F(MapFileTest, PoiCsvWithSwappedColumnsIsRefusedByItsLine) {
    Seed(Places());
    const std::string path = (temp / "swapped.csv").string();
    WriteFileBytes(path, "48.1374,11.5755,\"Munich\"\n-33.8688,151.2093,\"Sydney\"\n");
    ui.expectBox("The file " + path +
                 " cannot be read.\nline 2: the latitude 151.2093 is beyond 90 degrees. A CSV without a header row "
                 "gives longitude first, then latitude; every line of this file fits the other way round, so its two "
                 "columns seem to be swapped. Add a header row naming them (lat,lon) to read it that way.\nNothing "
                 "was written.");
    WriteBack(path);
    ExpectErrorBoxes(1);
    EXPECT_EQ(StoredRecords(), Places());
    for (std::uint8_t code : CommandCodes(device->reports())) EXPECT_NE(code, vz::CMD_WRITE);
}

// A broken, oversized or hostile map file sends nothing, and says where it
// is wrong in one box.
TEST_F(MapFileTest, UnreadableMapFileSendsNothing) {
    // More points than the job can hold at all (a file with more than fit on
    // the device is counted and refused with the numbers instead).
    std::string tooMany = "lat,lon\n";
    for (int i = 0; i < 3277; ++i) tooMany += "1.5,2.5\n";
    std::string deepKml = "<kml>";
    for (int i = 0; i < 50000; ++i) deepKml += "<Folder>";
    for (int i = 0; i < 50000; ++i) deepKml += "</Folder>";
    deepKml += "</kml>";
    const std::string kmz = ReadFileBytes(FORMATS_DATA_DIR "/cams.kmz");
    std::string huge = "lat,lon\n1,2\n";
    huge.resize(vz::kMaxMapFileBytes + 1, '\n');
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"broken.gpx", "<gpx><wpt lat=\"1\" lon=\"2\">\n<name>x</wpt></gpx>", "line 2"},
        {"south.csv", "lat;lon\n-91;10\n", "line 2"},
        {"many.csv", tooMany, "3276"},
        {"deep.geojson",
         R"({"type": "Feature", "geometry": {"type": "MultiPoint", "coordinates": )" + std::string(50000, '[') +
             std::string(50000, ']') + "}}",
         "at /geometry/coordinates/0/0/0/"},
        {"deep.kml", deepKml, "line 1, at /kml/Folder/Folder/"},
        {"huge.csv", huge, "is too large to be a point file"},
        {"bomb.kmz", ReadFileBytes(FORMATS_DATA_DIR "/bomb.kmz"), "times its compressed size"},
        {"cut.kmz", kmz.substr(0, kmz.size() / 2), "The KMZ archive is damaged"},
        {"renamed.kmz", ReadFileBytes(FORMATS_DATA_DIR "/cams.gpx"), "This is not a KMZ file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Seed(Places());
        const std::string path = (temp / c.name).string();
        WriteFileBytes(path, c.text);
        vz::MapReadOptions options;
        options.maxPoints = 3276;
        const std::string why = vz::ReadPointFile(path.c_str(), options).message;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        ui.expectBox("The file " + path + " cannot be read.\n" + why + "\nNothing was written.");
        WriteBack(path);
        ExpectErrorBoxes(1);
        EXPECT_EQ(StoredRecords(), Places());
        for (std::uint8_t code : CommandCodes(device->reports())) EXPECT_NE(code, vz::CMD_WRITE);
    }
}

}  // namespace
}  // namespace vztest
