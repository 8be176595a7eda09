// "Write User Data" reading a map file: GPX, KML, GeoJSON or CSV (with a
// header or without, as POI files), as the first input byte's low two bits
// say, or OV2 when its bit 5 is set, or KMZ when its bit 6 is; the rest is
// the file. An accepted file fits the area, gives only points a map can
// show and shows nothing; a refused one shows exactly one message. The
// points are then saved as the next three bits say (one of the map formats,
// KMZ among them, or a user point file) and read back: the very same
// records. The formats' own reader, given the same text, agrees, and
// refuses with a reason and no records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/map_formats.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/user_point_checks.h"
#include "userpoints/user_point_area.h"

namespace {

using vzfuzz::PointFileKind;

constexpr PointFileKind kReadKinds[] = {PointFileKind::Gpx, PointFileKind::Kml, PointFileKind::GeoJson,
                                        PointFileKind::Csv};
constexpr vz::MapFormat kReadFormats[] = {vz::MapFormat::Gpx, vz::MapFormat::Kml, vz::MapFormat::GeoJson,
                                          vz::MapFormat::Csv};
constexpr PointFileKind kWriteKinds[] = {PointFileKind::Gpx,        PointFileKind::Kml,        PointFileKind::GeoJson,
                                         PointFileKind::Csv,        PointFileKind::UserPoints, PointFileKind::Kmz,
                                         PointFileKind::UserPoints, PointFileKind::PoiCsv};
// Bit 5 of the first byte reads the file as OV2 instead, bit 6 as KMZ.
constexpr std::uint8_t kOv2Bit = 0x20;
constexpr std::uint8_t kKmzBit = 0x40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    PointFileKind kind = kReadKinds[data[0] & 3];
    vz::MapFormat format = kReadFormats[data[0] & 3];
    if (data[0] & kOv2Bit) {
        kind = PointFileKind::Ov2;
        format = vz::MapFormat::Ov2;
    } else if (data[0] & kKmzBit) {
        kind = PointFileKind::Kmz;
        format = vz::MapFormat::Kmz;
    }
    const auto records = vzfuzz::LoadChecked(kind, text);

    vz::MapReadOptions options;
    options.maxPoints = vz::MAX_USER_POINTS;
    const vz::MapReadResult direct = vz::ReadPoints(format, text, options);
    if (!direct.ok) {
        FUZZ_CHECK(direct.records.empty() && !direct.message.empty(), {});
        FUZZ_CHECK(records.empty(), {});
    } else {
        FUZZ_CHECK(direct.records.size() == records.size(), {});
        for (std::size_t i = 0; i < records.size(); ++i)
            FUZZ_CHECK(std::memcmp(direct.records[i].bytes, records[i].bytes, vz::kPointRecordSize) == 0, {});
    }

    vzfuzz::CheckRoundTrip(records, kWriteKinds[(data[0] >> 2) & 7]);
    vzfuzz::CheckOv2Export(records);
    return 0;
}
