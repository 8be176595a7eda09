// KMZ: our archive holds doc.kml and nothing else, and gives every record
// back; archives made by other means are read from their first .kml in the
// archive's order; every kind of broken or hostile archive is refused whole
// with a message that names what is wrong.
#include <gtest/gtest.h>

#include <unzip.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/map_formats.h"
#include "tests/formats/point_records.h"

namespace vztest {
namespace {

struct Entry {
    std::string name;
    std::string data;
    int level = Z_DEFAULT_COMPRESSION;  // 0: stored
    const char* password = nullptr;
    int strategy = Z_DEFAULT_STRATEGY;
};

// Archives made with the zip library itself, through a file, as another
// program would make them.
class Kmz : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() / ("vz-kmz-" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Zip(const std::vector<Entry>& entries) const {
        const std::string path = (folder_ / "made.zip").string();
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        for (const Entry& entry : entries) {
            zip_fileinfo info{};
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                    static_cast<uInt>(entry.data.size()));
            EXPECT_EQ(zipOpenNewFileInZip3_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                              entry.level == 0 ? 0 : Z_DEFLATED, entry.level, 0, -MAX_WBITS,
                                              DEF_MEM_LEVEL, entry.strategy, entry.password, crc, 0),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())), ZIP_OK);
            EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

std::string KmlOf(const std::vector<vz::PointRecord>& records) {
    vz::MapWriteResult kml = vz::WritePointsAsKml(records, {});
    EXPECT_TRUE(kml.ok) << kml.message;
    return kml.text;
}

// The entries of an archive as the zip library lists them: name, method and
// inflated bytes.
struct Listed {
    std::string name;
    int method = -1;
    std::string data;
};

std::vector<Listed> List(const std::string& path) {
    std::vector<Listed> listed;
    unzFile archive = unzOpen64(path.c_str());
    EXPECT_NE(archive, nullptr);
    if (!archive) return listed;
    for (int step = unzGoToFirstFile(archive); step == UNZ_OK; step = unzGoToNextFile(archive)) {
        char name[256];
        unz_file_info64 info{};
        EXPECT_EQ(unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        Listed entry{name, static_cast<int>(info.compression_method), {}};
        EXPECT_EQ(unzOpenCurrentFile(archive), UNZ_OK);
        char buffer[65536];
        for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0;) entry.data.append(buffer, got);
        EXPECT_EQ(unzCloseCurrentFile(archive), UNZ_OK) << "checksum of " << name;
        listed.push_back(entry);
    }
    unzClose(archive);
    return listed;
}

TEST_F(Kmz, OursHoldsOnlyADeflatedDocKmlAndGivesEveryRecordBack) {
    std::mt19937 random(25);
    std::vector<vz::PointRecord> records;
    for (int i = 0; i < 819; ++i) {
        records.push_back(Record(RandomCoordinate(random, kMaxLatitude), RandomCoordinate(random, kMaxLongitude),
                                 static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i % 256)));
    }
    vz::MapWriteResult written = vz::WritePoints(vz::MapFormat::Kmz, records, {});
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.written, records.size());
    const std::string path = (folder_ / "points.kmz").string();
    std::ofstream(path, std::ios::binary) << written.text;

    const std::vector<Listed> entries = List(path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "doc.kml");
    EXPECT_EQ(entries[0].method, Z_DEFLATED);
    EXPECT_EQ(entries[0].data, KmlOf(records));
    EXPECT_LT(written.text.size(), entries[0].data.size() / 4);

    vz::MapReadResult back = vz::ReadPointFile(path.c_str(), {});
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(Hex(back.records), Hex(records));
    // The same points make the same bytes: nothing of the moment goes in.
    EXPECT_EQ(vz::WritePoints(vz::MapFormat::Kmz, records, {}).text, written.text);
}

TEST_F(Kmz, ARefusedKmlExportMakesNoArchive) {
    const std::vector<vz::PointRecord> records = {Record(0.0f, std::numeric_limits<float>::infinity())};
    vz::MapWriteResult written = vz::WritePoints(vz::MapFormat::Kmz, records, {});
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.text.empty());
    EXPECT_EQ(written.message, vz::WritePointsAsKml(records, {}).message);
}

TEST_F(Kmz, TheFirstKmlInTheArchivesOrderIsRead) {
    const std::string first = KmlOf({DegreesRecord(48.5, 9.25)});
    const std::string second = KmlOf({DegreesRecord(1, 2), DegreesRecord(3, 4)});
    const std::vector<vz::PointRecord> same(10000, DegreesRecord(1, 2));
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<vz::PointRecord> want;
    };
    const Case cases[] = {
        {"images before, another .kml after",
         {{"files/icon.png", "\x89PNG"}, {"Points.KML", first}, {"doc.kml", second}},
         {DegreesRecord(48.5, 9.25)}},
        {"a folder named .kml is no file", {{"old.kml/", ""}, {"doc.kml", second}}, {DegreesRecord(1, 2), DegreesRecord(3, 4)}},
        {"stored, not deflated", {{"doc.kml", first, 0}}, {DegreesRecord(48.5, 9.25)}},
        {"one point 10,000 times, deflated some 90 to 1", {{"doc.kml", KmlOf(same)}}, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vz::MapReadResult read = vz::ReadPoints(vz::MapFormat::Kmz, Zip(c.entries), {});
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(Hex(read.records), Hex(c.want));
    }
}

TEST_F(Kmz, AFaultInTheKmlIsNamedInItsEntry) {
    const std::string broken = "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Placemark><Point>\n"
                               "<coordinates>9.25,,48.5</coordinates></Point></Placemark></kml>\n";
    vz::MapReadResult read = vz::ReadPoints(vz::MapFormat::Kmz, Zip({{"places/doc.kml", broken}}), {});
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.message, "places/doc.kml in the KMZ archive, line 3: a number is missing in the coordinates.");
}

std::string Cut(std::string bytes, std::size_t size) { return bytes.substr(0, size); }

TEST_F(Kmz, BrokenAndHostileArchivesAreRefusedWhole) {
    const std::string kml = KmlOf({DegreesRecord(48.5, 9.25)});
    const std::string good = Zip({{"doc.kml", kml}});
    std::string badData = good;
    badData[30 + 7 + 10] ^= 0x55;  // inside the deflated data, past the 30-byte header and the name
    std::string badChecksum = Zip({{"doc.kml", kml, 0}});
    badChecksum[30 + 7 + 100] ^= 0x01;  // a stored byte: inflates, but not to what was stored
    // Blanks deflate a thousand to one, as bombs are made.
    const std::string bomb = Zip({{"doc.kml", kml + std::string(8u << 20, ' ')}});
    // Huffman codes alone take a blank to one bit: eight to one, no bomb,
    // only too large.
    const std::string large =
        Zip({{"doc.kml", kml + std::string(vz::kMaxMapFileBytes, ' '), 1, nullptr, Z_HUFFMAN_ONLY}});
    // bzip2 (12) in the entry's place in the list of entries, as an archiver
    // that offers it writes it.
    std::string otherMethod = good;
    otherMethod[otherMethod.rfind(std::string("PK\x01\x02", 4)) + 10] = 12;
    std::vector<Entry> many(vz::kMaxKmzEntries + 1, Entry{"x", ""});
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "icons/" + std::to_string(i) + ".png";
    many.push_back({"doc.kml", kml});
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // its start
    };
    const Case cases[] = {
        {"not a zip", kml, "This is not a KMZ file: a KMZ is a zip archive, and this file does not begin as one."},
        {"empty file", "", "This is not a KMZ file"},
        {"no .kml", Zip({{"doc.txt", kml}, {"kml", kml}}), "The KMZ archive holds no .kml file"},
        {"empty archive", Zip({}), "The KMZ archive holds no .kml file"},
        {"broken deflate data", badData, "The KMZ archive is damaged: doc.kml "},
        {"wrong checksum", badChecksum, "The KMZ archive is damaged: doc.kml does not match its checksum"},
        {"encrypted", Zip({{"doc.kml", kml, Z_DEFAULT_COMPRESSION, "secret"}}),
         "doc.kml in the KMZ archive is encrypted"},
        // The name is the archive's word: shown without its control characters.
        {"a name that would drive a terminal", Zip({{"\x1b[2J\nrm.kml", kml, Z_DEFAULT_COMPRESSION, "secret"}}),
         "?[2J?rm.kml in the KMZ archive is encrypted"},
        {"another method", otherMethod, "doc.kml in the KMZ archive is compressed by method 12; a KMZ is deflated or "
                                        "stored, and this program reads only those."},
        {"zip bomb", bomb, "doc.kml in the KMZ archive inflates to more than 200 times its compressed size"},
        {"inflates past the limit", large, "doc.kml in the KMZ archive inflates to more than 32 MiB, more than a map file may have"},
        {"too many entries", Zip(many), "The KMZ archive has 4098 entries; a KMZ may have at most 4096."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vz::MapReadResult read = vz::ReadPoints(vz::MapFormat::Kmz, c.bytes, {});
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.records.empty());
        EXPECT_EQ(read.message.substr(0, c.message.size()), c.message);
    }
}

// Cut anywhere before its end record, the archive is refused whole, the
// message saying it is damaged; cut inside the 22 bytes of that record,
// whose last fields the library may do without, it is refused or gives
// every point, checked against its checksum: never a part of them.
TEST_F(Kmz, ACutArchiveIsRefusedOrWhole) {
    const std::string good = Zip({{"files/icon.png", std::string(100, 'i')},
                                  {"doc.kml", KmlOf({DegreesRecord(48.5, 9.25), DegreesRecord(-33.9, 151.2)})}});
    constexpr std::size_t kEndRecordSize = 22;
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        vz::MapReadResult read = vz::ReadPoints(vz::MapFormat::Kmz, Cut(good, size), {});
        if (size + kEndRecordSize > good.size() && read.ok) {
            EXPECT_EQ(read.records.size(), 2u);
            continue;
        }
        ASSERT_FALSE(read.ok);
        EXPECT_TRUE(read.records.empty());
        const std::string start = size < 4 ? "This is not a KMZ file" : "The KMZ archive is damaged: ";
        EXPECT_EQ(read.message.substr(0, start.size()), start);
        if (size >= 4 && size + kEndRecordSize <= good.size()) {
            EXPECT_NE(read.message.find("the file may be cut short (" + std::to_string(size) + " bytes)"),
                      std::string::npos) << read.message;
        }
    }
}

}  // namespace
}  // namespace vztest
