// An independent reader and writer of the same formats: files we write are
// converted by gpsbabel into each format and read back by us, and come back
// within the precision gpsbabel prints. Linux only; CI installs gpsbabel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

using vz::MapFormat;

struct Format {
    MapFormat format;
    const char* babelName;  // gpsbabel's name of it
    const char* extension;
    int decimals;           // of a degree, as gpsbabel writes it
};

// gpsbabel writes 9 decimals in GPX, 6 in KML and unicsv; GeoJSON as a
// double prints, which is finer than 9.
const Format kFormats[] = {
    {MapFormat::Gpx, "gpx", "gpx", 9},
    {MapFormat::Kml, "kml", "kml", 6},
    {MapFormat::Csv, "unicsv", "csv", 6},
    {MapFormat::GeoJson, "geojson", "geojson", 9},
    // Hundred-thousandths of a degree, as whole numbers.
    {MapFormat::Ov2, "tomtom", "ov2", 5},
};

class Gpsbabel : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() / ("vz-gpsbabel-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    // Converts one file; false, with gpsbabel's own words, when it fails.
    // Waypoints unless the data types are chosen (-t: tracks only).
    ::testing::AssertionResult Convert(const char* from, const std::string& input, const char* to,
                                       const std::string& output, const char* types = "") const {
        std::string command = std::string("'") + GPSBABEL_PROGRAM + "' " + types + " -i " + from + " -f '" + Path(input) +
                              "' -o " + to + " -F '" + Path(output) + "' 2>'" + Path("errors.txt") + "'";
        if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
        std::ifstream errors(Path("errors.txt"));
        std::ostringstream text;
        text << errors.rdbuf();
        return ::testing::AssertionFailure() << command << "\n" << text.str();
    }

    vz::MapReadResult ReadFile(const std::string& name) const { return vz::ReadPointFile(Path(name).c_str(), {}); }

    std::filesystem::path folder_;
};

// Within half a unit of the last decimal printed, and the rounding of that
// to binary32 arc seconds.
void ExpectNear(float got, float want, double decimals, const char* what, std::size_t index) {
    float magnitude = std::fabs(want);
    double ulp = std::nextafter(magnitude, INFINITY) - magnitude;
    double tolerance = 0.5 * std::pow(10.0, -decimals) * 3600.0 + ulp;
    EXPECT_LE(std::fabs(static_cast<double>(got) - want), tolerance)
        << what << " of point " << index + 1 << ": " << vz::FormatDegrees(got) << " for "
        << vz::FormatDegrees(want);
}

void ExpectSamePlaces(const std::vector<vz::PointRecord>& got, const std::vector<vz::PointRecord>& want,
                      double decimals) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ExpectNear(vz::DecodeLatitude(got[i]), vz::DecodeLatitude(want[i]), decimals, "latitude", i);
        ExpectNear(vz::DecodeLongitude(got[i]), vz::DecodeLongitude(want[i]), decimals, "longitude", i);
    }
}

// gpsbabel's own OV2 writer is off by up to 1.5 units of the format's
// 0.00001 degree (it rounds through a coarser number); what it writes is
// held to 2 units. Ours is held to half a unit, the format's own precision,
// in every file gpsbabel makes of our OV2.
const double kBabelOv2Slack = std::log10(4.0);

std::vector<vz::PointRecord> ByPlace(std::vector<vz::PointRecord> records) {
    std::stable_sort(records.begin(), records.end(), [](const vz::PointRecord& a, const vz::PointRecord& b) {
        const float latitudeA = vz::DecodeLatitude(a), latitudeB = vz::DecodeLatitude(b);
        // Points within a tenth of a second are one place: their rounding may swap them.
        if (std::fabs(latitudeA - latitudeB) > 0.1f) return latitudeA < latitudeB;
        return vz::DecodeLongitude(a) < vz::DecodeLongitude(b);
    });
    return records;
}

std::vector<vz::PointRecord> TestPoints() {
    std::vector<vz::PointRecord> records = {
        Record(0.0f, 0.0f, 1, 2),
        Record(-0.0f, -0.0f, 3, 4),
        Record(kMaxLatitude, kMaxLongitude, 255, 255),
        Record(-kMaxLatitude, -kMaxLongitude, 0, 0),
        Record(std::nextafter(kMaxLatitude, 0.0f), -std::nextafter(kMaxLongitude, 0.0f), 5, 6),
        Record(135207.0f, 457507.1875f, 0x0A, 0x3C),
        Record(1e-30f, -1e-40f, 7, 8),
    };
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> latitude(-kMaxLatitude, kMaxLatitude);
    std::uniform_real_distribution<float> longitude(-kMaxLongitude, kMaxLongitude);
    for (int i = 0; i < 200; ++i) {
        records.push_back(Record(latitude(random), longitude(random), static_cast<std::uint8_t>(i), 9));
    }
    std::vector<vz::PointRecord> patterns = RandomMapPoints(50, 77);
    records.insert(records.end(), patterns.begin(), patterns.end());
    return records;
}

TEST_F(Gpsbabel, ReadsEveryFormatWeWriteAndWeReadEveryFormatItWrites) {
    const std::vector<vz::PointRecord> records = TestPoints();
    for (const Format& ours : kFormats) {
        vz::MapWriteOptions options;
        options.acceptFormatChanges = true;  // OV2 keeps less than a record holds
        vz::MapWriteResult written = vz::WritePoints(ours.format, records, options);
        ASSERT_TRUE(written.ok) << written.message;
        std::string oursName = std::string("ours.") + ours.extension;
        WriteFile(oursName, written.text);
        for (const Format& theirs : kFormats) {
            SCOPED_TRACE(std::string(ours.babelName) + " to " + theirs.babelName);
            std::string theirsName = std::string(ours.babelName) + "-theirs." + theirs.extension;
            ASSERT_TRUE(Convert(ours.babelName, oursName, theirs.babelName, theirsName));
            vz::MapReadResult read = ReadFile(theirsName);
            ASSERT_TRUE(read.ok) << read.message;
            // gpsbabel writes OV2 points in blocks by place, not in their order.
            const bool reordered = theirs.format == MapFormat::Ov2;
            ExpectSamePlaces(reordered ? ByPlace(read.records) : read.records, reordered ? ByPlace(records) : records,
                             std::min(ours.decimals, theirs.decimals) - (reordered ? kBabelOv2Slack : 0.0));
        }
    }
}

TEST_F(Gpsbabel, KeepsOurAttributesThroughItsGpx) {
    const std::vector<vz::PointRecord> records = TestPoints();
    WriteFile("ours.gpx", vz::WritePointsAsGpx(records, {}).text);
    ASSERT_TRUE(Convert("gpx", "ours.gpx", "gpx", "theirs.gpx"));
    vz::MapReadResult read = ReadFile("theirs.gpx");
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(read.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(read.records[i].bytes[8], records[i].bytes[8]) << "point " << i + 1;
        EXPECT_EQ(read.records[i].bytes[9], records[i].bytes[9]) << "point " << i + 1;
    }
}

TEST_F(Gpsbabel, TracksAndRoutesComeBackInOrder) {
    // A track of two segments and a route, as a logger writes them.
    WriteFile("log.gpx",
              "<?xml version='1.0'?><gpx version='1.1' creator='test' xmlns='http://www.topografix.com/GPX/1/1'>"
              "<rte><rtept lat='10.5' lon='20.25'/><rtept lat='10.75' lon='20.5'/></rte>"
              "<trk><trkseg><trkpt lat='-1.5' lon='-2.5'/><trkpt lat='-1.625' lon='-2.75'/></trkseg>"
              "<trkseg><trkpt lat='-1.875' lon='-3'/></trkseg></trk></gpx>");
    const std::vector<vz::PointRecord> route = {DegreesRecord(10.5, 20.25), DegreesRecord(10.75, 20.5)};
    const std::vector<vz::PointRecord> track = {DegreesRecord(-1.5, -2.5), DegreesRecord(-1.625, -2.75),
                                                DegreesRecord(-1.875, -3)};
    std::vector<vz::PointRecord> both = route;
    both.insert(both.end(), track.begin(), track.end());

    ASSERT_TRUE(Convert("gpx", "log.gpx", "gpx", "log-theirs.gpx"));
    vz::MapReadResult read = ReadFile("log-theirs.gpx");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(Hex(read.records), Hex(both));

    // The track alone: its GeoJSON has it as a line, its unicsv as a row per point.
    for (const char* format : {"geojson", "unicsv"}) {
        std::string name = std::string("track.") + (std::string(format) == "unicsv" ? "csv" : format);
        ASSERT_TRUE(Convert("gpx", "log.gpx", format, name, "-t"));
        read = ReadFile(name);
        ASSERT_TRUE(read.ok) << format << ": " << read.message;
        EXPECT_EQ(Hex(read.records), Hex(track)) << format;
    }
}

// Our KMZ, unzipped by unzip, gives gpsbabel's KML reader every point
// within KML's precision; gpsbabel's KML, zipped by zip, gives us every
// point within the decimals it prints. The tools are the world's, not ours.
TEST_F(Gpsbabel, KmzBothWaysThroughUnzipAndZip) {
    const std::vector<vz::PointRecord> records = TestPoints();
    vz::MapWriteResult written = vz::WritePoints(MapFormat::Kmz, records, {});
    ASSERT_TRUE(written.ok) << written.message;
    WriteFile("ours.kmz", written.text);
    const std::string unzip = "cd '" + folder_.string() + "' && unzip -q ours.kmz -d ours && unzip -Z1 ours.kmz > list.txt";
    ASSERT_EQ(std::system(unzip.c_str()), 0) << unzip;
    std::ifstream list(Path("list.txt"));
    std::ostringstream names;
    names << list.rdbuf();
    EXPECT_EQ(names.str(), "doc.kml\n");
    ASSERT_TRUE(Convert("kml", "ours/doc.kml", "gpx", "from-kmz.gpx"));
    vz::MapReadResult read = ReadFile("from-kmz.gpx");
    ASSERT_TRUE(read.ok) << read.message;
    ExpectSamePlaces(read.records, records, 6);

    std::filesystem::create_directories(folder_ / "theirs");
    ASSERT_TRUE(Convert("kml", "ours/doc.kml", "kml", "theirs/doc.kml"));
    const std::string zip = "cd '" + Path("theirs") + "' && zip -q -X ../theirs.kmz doc.kml";
    ASSERT_EQ(std::system(zip.c_str()), 0) << zip;
    read = ReadFile("theirs.kmz");
    ASSERT_TRUE(read.ok) << read.message;
    ExpectSamePlaces(read.records, records, 6);
}

}  // namespace
}  // namespace vztest
