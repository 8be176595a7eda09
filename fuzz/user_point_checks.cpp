/*
 * Loads a user point file written from given bytes, checks what the loader did to a staging buffer
 * and which boxes it showed, and returns the records read. CheckRoundTrip formats those records as
 * a file of a chosen kind and passes the text back through LoadChecked, so the written file meets
 * the same checks before its records are compared byte for byte. CheckOv2Export writes the records
 * as OV2 text, reads it back with the formats' reader, and compares only the decoded latitude and
 * longitude within a tolerance. Every failed check ends the run through Fail.
 */
#include "fuzz/user_point_checks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/map_coordinates.h"
#include "formats/map_formats.h"
#include "fuzz/fuzz_support.h"
#include "platform/kernel.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"

namespace vzfuzz {

namespace {

// The number of whole records the staging area can hold.
constexpr std::size_t kStagingRecords = vz::kUserPointStagingSize / vz::kPointRecordSize;

// The extension is what picks the loader's reader, so Csv and PoiCsv share one name; the return
// after the switch covers values outside the enum.
const char* FileName(PointFileKind kind) {
    switch (kind) {
        case PointFileKind::UserPoints: return "points.txt";
        case PointFileKind::Gpx: return "points.gpx";
        case PointFileKind::Kml: return "points.kml";
        case PointFileKind::GeoJson: return "points.geojson";
        case PointFileKind::Csv:
        case PointFileKind::PoiCsv: return "points.csv";
        case PointFileKind::Ov2: return "points.ov2";
        case PointFileKind::Kmz: return "points.kmz";
    }
    return "points.txt";
}

bool SameRecords(const vz::PointRecord& a, const vz::PointRecord& b) {
    return std::memcmp(a.bytes, b.bytes, vz::kPointRecordSize) == 0;
}

}  // namespace

std::vector<vz::PointRecord> LoadChecked(PointFileKind kind, std::string_view bytes) {
    const std::string path = WriteInputFile(FileName(kind), bytes);
    // One byte past the staging area, to see that nothing lands beyond it.
    std::vector<std::uint8_t> staging(vz::kUserPointStagingSize + 1, 0xA5);
    std::uint32_t count = 0;

    BoxRecorder recorder;
    // The total is checked only after a successful load, and failing either step counts as a
    // refusal.
    const bool accepted = vz::LoadUserPointFile(path.c_str(), staging.data(), &count) && vz::CheckUserPointTotal(count);
    const auto boxes = recorder.boxes();

    // The buffer starts as 0xA5, not the erased 0xFF, so the later check sees that the loader
    // itself erased the area past the records and wrote nothing into the extra byte.
    FUZZ_CHECK(staging.back() == 0xA5, boxes);
    if (!accepted) {
        FUZZ_CHECK(boxes.size() == 1 && boxes[0].title == kErrorTitle, boxes);
        return {};
    }
    FUZZ_CHECK(boxes.empty(), boxes);
    // An accepted file must give at least one record; an empty one has to be refused with a box.
    FUZZ_CHECK(count >= 1 && count <= vz::MAX_USER_POINTS, boxes);
    // The area past the file's records keeps the erased value.
    for (std::size_t i = count * vz::kPointRecordSize; i < vz::kUserPointStagingSize; ++i)
        FUZZ_CHECK(staging[i] == 0xFF, boxes);
    FUZZ_CHECK(count <= kStagingRecords, boxes);

    // Records are copied out of the staging area in the order the loader stored them.
    std::vector<vz::PointRecord> records(count);
    for (std::uint32_t i = 0; i < count; ++i)
        std::memcpy(records[i].bytes, staging.data() + i * vz::kPointRecordSize, vz::kPointRecordSize);
    // What a map file gives can stand on a map.
    if (kind != PointFileKind::UserPoints)
        for (const vz::PointRecord& record : records) FUZZ_CHECK(vz::IsMapPoint(record), boxes);
    return records;
}

void CheckRoundTrip(const std::vector<vz::PointRecord>& records, PointFileKind kind) {
    // Nothing to write, for instance when the input was refused.
    if (records.empty()) return;
    std::string text;
    if (kind == PointFileKind::UserPoints) {
        // The fixed local time means the same records always format to the same text.
        text = vz::FormatUserPointFile(records.data(), static_cast<std::uint16_t>(records.size()),
                                       plat::LocalTime{2024, 2, 29, 23, 59, 58});
    } else {
        vz::MapPointExport out;
        BoxRecorder recorder;
        const bool written = vz::FormatMapPointFile(
            FileName(kind), records, kind == PointFileKind::PoiCsv ? vz::CsvStyle::Poi : vz::CsvStyle::Header, &out);
        const auto boxes = recorder.boxes();
        FUZZ_CHECK(written && boxes.empty(), boxes);
        // Every record must be written and none left out, or the read back could not match record
        // for record.
        FUZZ_CHECK(out.written == records.size() && out.leftOut == 0, boxes);
        text = std::move(out.text);
    }
    const std::vector<vz::PointRecord> back = LoadChecked(kind, text);
    // The written text goes into the message, so the crash log shows the file that failed.
    if (back.size() != records.size()) Fail("the file written did not read back as as many records:\n" + text);
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!SameRecords(back[i], records[i]))
            Fail("record " + std::to_string(i + 1) + " did not read back as written:\n" + text);
}

void CheckOv2Export(const std::vector<vz::PointRecord>& records) {
    if (records.empty()) return;
    vz::MapWriteOptions options;
    options.acceptFormatChanges = true;
    const vz::MapWriteResult written = vz::WritePointsAsOv2(records, options);
    if (!written.ok || written.written != records.size()) Fail("OV2 refused map points: " + written.message);
    // Read back with default options, unlike the write, which accepts format changes.
    const vz::MapReadResult back = vz::ReadPointsFromOv2(written.text, {});
    if (!back.ok || back.records.size() != records.size()) Fail("our OV2 did not read back: " + back.message);
    // Half a unit of 0.00001 degree, and a record's rounding either side.
    const auto near = [](float got, float want) {
        // The float spacing at the expected value's magnitude: for 45 degrees it is 2^-18, about
        // 3.8e-6, so the bound is 0.018 plus about 7.6e-6.
        const double ulp = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
        return std::fabs(static_cast<double>(got) - want) <= 0.5 * 0.036 + 2 * ulp;
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!near(vz::DecodeLatitude(back.records[i]), vz::DecodeLatitude(records[i])) ||
            !near(vz::DecodeLongitude(back.records[i]), vz::DecodeLongitude(records[i])))
            Fail("OV2 moved record " + std::to_string(i + 1) + " by more than its unit");
    }
}

}  // namespace vzfuzz
