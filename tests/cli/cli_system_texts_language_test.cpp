// The system's own words in the owner's language, seen through vuzuzod-cli
// under the pseudo-language, whose every text is wrapped in ⟪ ⟫: a refused
// point or map file, the link advice in each staged cause. Numbers, places
// and commands stay as they are, and what scripts read (--json) stays English.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::Result;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FixtureBytes(const std::string& relative) {
    std::ifstream in(Fixture(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A KMZ of one deflated entry, made by the zip library in the file at path.
std::string KmzHolding(const std::string& path, const char* entryName, const std::string& kml) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, entryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, kml.data(), static_cast<unsigned>(kml.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A line escaped the catalog when it has no marker; a command to type is
// never translated and stands on a line of its own.
void ExpectEveryLineTranslated(const std::string& text, const std::string& what) {
    ASSERT_FALSE(Lines(text).empty()) << what;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("  sudo ", 0) == 0) continue;
        EXPECT_TRUE(Has(line, "\u27ea")) << what << ": a line escaped the catalog: " << line;
    }
}

class CliSystemTextsLanguageTest : public ::testing::Test {
protected:
    Folder dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    void SetUp() override {
        // The pseudo-language must be there, or every check below would
        // pass on English.
        const Result probe = dir.runWith("VUZUZOD_LANGUAGE=pseudo ", "--simulate p.state doctor");
        ASSERT_TRUE(Has(probe.out, "\u27ea")) << "no pseudo-language catalog: " << probe.out << probe.err;
    }
};

struct RefusedFile {
    const char* name;
    std::string text;
    const char* english;  // how the refusal begins in English
    const char* place;    // the line, byte or name that the refusal must keep
};

TEST_F(CliSystemTextsLanguageTest, EveryRefusedFileIsToldInTheLanguageWithItsLineOrByte) {
    const RefusedFile cases[] = {
        {"bad-lat.gpx", "<?xml version=\"1.0\"?>\n<gpx>\n\n<wpt lat=\"north\" lon=\"11.5\"/>\n</gpx>\n",
         "line 4: the latitude \"north\"", "4:"},
        {"no-lon.gpx", "<gpx>\n<wpt lat=\"48\"/>\n</gpx>\n", "line 2: a <wpt> without its lon attribute", "2:"},
        {"broken.gpx", "<gpx>\n<wpt lat=\"48\" lon=\"11\">\n</gpx>\n", "line 3: this GPX file is not well-formed", "3:"},
        {"root.kml", "<?xml version=\"1.0\"?>\n<gpx/>\n", "line 2: this is not a KML file", "<gpx>"},
        {"empty-point.kml",
         "<kml><Document>\n<Placemark>\n<Point><coordinates></coordinates></Point>\n</Placemark>\n</Document></kml>\n",
         "line 3: a Point with no coordinates", "3:"},
        {"range.geojson",
         "{\"type\": \"FeatureCollection\", \"features\": [\n"
         "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [11.5, 48.1]}},\n"
         "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [11.5, 97.25]}}]}\n",
         "feature 2: the latitude 97.25 is out of range", " 2"},
        {"not.geojson", "[1, 2]\n", "This is not GeoJSON", ""},
        {"syntax.geojson", "{\"type\": \"Feature\",\n\n \"geometry\": }\n", "line 3: this GeoJSON file is not well-formed",
         "3:"},
        {"quote.csv", "lat,lon\n48.1,11.5\n\"48.2,11.6\n", "line 3: a quoted field is not closed.", "3:"},
        {"fields.csv", "lat,lon,name\n48.1,11.5,a\n48.2,11.6\n", "line 3: 2 fields where the header has 3.", "3:"},
        {"nolat.csv", "name,lon\na,11.5\n", "line 1: the header row names no latitude column", "1:"},
        {"swapped.csv", "11.5,48.1\n12.25,95.5\n", "line 2: the latitude 95.5 is beyond 90 degrees", "95.5"},
        {"cut.ov2", "\x02\x30\x01\x01\x01\x41\x42\x43", "byte 0: a record of type 2 gives its length as 16843056 bytes",
         "16843056"},
        {"east.kml", "<kml>\n<Placemark><Point><coordinates>\neast,48</coordinates></Point></Placemark>\n</kml>\n",
         "line 3: the longitude \"east\" is not a number.", "\"east\""},
        // A KMZ's refusals: the entry's name and the archive's numbers are
        // data, the words around them the catalog's.
        {"bomb.kmz", FixtureBytes("formats/data/bomb.kmz"), "doc.kml in the KMZ archive inflates to more than 200 times",
         "doc.kml"},
        {"cut.kmz", FixtureBytes("formats/data/cams.kmz").substr(0, 300),
         "The KMZ archive is damaged: its list of entries, at its end, is missing or broken", "(300 "},
        {"text.kmz", "<kml/>\n", "This is not a KMZ file", ""},
        {"empty.kmz", std::string("PK\x05\x06", 4) + std::string(18, '\0'), "The KMZ archive holds no .kml file", ""},
        {"east.kmz",
         KmzHolding(dir.path("made.zip"), "places/doc.kml",
                    "<kml>\n<Placemark><Point><coordinates>\neast,48</coordinates></Point></Placemark>\n</kml>\n"),
         // The words around the KML's own refusal are the catalog's too.
         "places/doc.kml in the KMZ archive, ", "places/doc.kml"},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.text);
        const Result english = dir.sim(std::string("write-points ") + c.name);
        const Result pseudo =
            dir.runWith("VUZUZOD_LANGUAGE=pseudo ", std::string("--simulate dev.state write-points ") + c.name);
        EXPECT_TRUE(Has(english.err, c.english)) << english.err;
        // Refused in any language: nothing was written, and the exit code says so.
        EXPECT_EQ(english.code, 1) << english.err;
        EXPECT_EQ(pseudo.code, english.code) << pseudo.err;
        // The refusal's line is the catalog's, with the file's numbers and
        // names as they are.
        EXPECT_FALSE(Has(pseudo.err, c.english)) << pseudo.err;
        bool told = false;
        for (const std::string& line : Lines(pseudo.err))
            told = told || (Has(line, "\u27ea") && Has(line, c.place) && !Has(line, c.english));
        EXPECT_TRUE(told) << pseudo.err;
    }
}

struct StagedCause {
    const char* stage;
    const char* kept;  // data that the advice names, untranslated
};

TEST_F(CliSystemTextsLanguageTest, TheLinkAdviceOfEachStagedCauseIsInTheLanguageAndItsJsonStaysEnglish) {
    const StagedCause cases[] = {
        {"ready", "1-1"},         {"no-device", ""},       {"no-driver", "1-1"},
        {"no-permission", "sudo usermod -aG vuzuzod $USER"}, {"other-mode", " 7"}, {"busy", "1-1"},
    };
    for (const StagedCause& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::string env = std::string("VUZUZOD_SIM_STAGE=") + c.stage + " ";
        const Result english = dir.runWith(env, "--simulate d.state doctor");
        const Result pseudo = dir.runWith(env + "VUZUZOD_LANGUAGE=pseudo ", "--simulate d.state doctor");
        EXPECT_EQ(pseudo.code, english.code);
        ExpectEveryLineTranslated(pseudo.out, c.stage);
        EXPECT_TRUE(Has(pseudo.out, c.kept)) << pseudo.out;

        // Scripts read the same JSON whatever the owner's language.
        const Result json = dir.runWith(env, "--simulate d.state doctor --json");
        for (const std::string& language : {std::string("VUZUZOD_LANGUAGE=de "), std::string("VUZUZOD_LANGUAGE=pseudo ")}) {
            const Result other = dir.runWith(env + language, "--simulate d.state doctor --json");
            EXPECT_EQ(other.out, json.out) << language;
            EXPECT_EQ(other.code, json.code) << language;
        }
        const Result german = dir.runWith(env, "--language de --simulate d.state doctor --json");
        EXPECT_EQ(german.out, json.out);
        EXPECT_TRUE(nlohmann::json::parse(json.out, nullptr, false).is_object()) << json.out;
        // Without --json the same run speaks German.
        EXPECT_NE(dir.runWith(env, "--language de --simulate d.state doctor").out, english.out);
    }
}

// Map files are read back by other programs: the same bytes in every
// language, while the words about them use the language's decimal sign.
TEST_F(CliSystemTextsLanguageTest, MapFilesAreTheSameInEveryLanguageAndOnlyTheWordsChange) {
    dir.write("in.txt", "480409C048DF64660A3C\n0A0B0C0D0E0F10111213\n");
    for (const char* format : {"gpx", "kml", "geojson", "csv"}) {
        SCOPED_TRACE(format);
        const std::string english = std::string("en.") + format, german = std::string("de.") + format;
        ASSERT_EQ(dir.run("convert in.txt " + english).code, 0);
        ASSERT_EQ(dir.runWith("VUZUZOD_LANGUAGE=de ", "convert in.txt " + german).code, 0);
        EXPECT_EQ(dir.read(german), dir.read(english));
        EXPECT_TRUE(Has(dir.read(english), ".")) << dir.read(english);
    }
    dir.write("far.geojson",
              "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [11.5, 97.25]}}\n");
    EXPECT_TRUE(Has(dir.run("convert far.geojson far.txt").err, "the latitude 97.25 is out of range"));
    const Result german = dir.runWith("VUZUZOD_LANGUAGE=de ", "convert far.geojson far.txt");
    EXPECT_EQ(german.code, 1);
    EXPECT_TRUE(Has(german.err, "Die Breite 97,25 liegt außerhalb des Bereichs (-90 bis 90 Grad)")) << german.err;
}

}  // namespace
