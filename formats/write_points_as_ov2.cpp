/*
 * Writes map points as OV2 records in memory: a type byte, a little-endian record length,
 * longitude and latitude in the file's units, and a name with its zero byte. Each point is read
 * back as a reader would give it, and if any point would come back changed, the write is refused
 * unless acceptFormatChanges is set, naming the count and the first change.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/map_coordinates.h"
#include "formats/ov2_records.h"

namespace vz {

namespace {

// Writes the value's two's-complement bits lowest byte first: -1 gives FF FF FF FF.
void AppendLittleEndian32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Degrees in the file's unit; map points stay within +-18,000,000.
std::int32_t Ov2Units(float arcSeconds) {
    // llround rounds halves away from zero, and the value is computed in double to avoid float
    // rounding before it.
    return static_cast<std::int32_t>(std::llround(static_cast<double>(arcSeconds) / kArcSecondsPerDegree *
                                                  kOv2UnitsPerDegree));
}

// The record as an OV2 point gives it back: the attribute bytes are not kept,
// and a reader gives the ones it is told (0 and 0 by default).
PointRecord ReadBackFromOv2(std::int32_t latitude, std::int32_t longitude) {
    // The attribute bytes are given as 0 and 0, the values a reader gives by default.
    return MakePointRecord(ConvertDegreesToArcSeconds(latitude / kOv2UnitsPerDegree),
                           ConvertDegreesToArcSeconds(longitude / kOv2UnitsPerDegree), 0, 0);
}

std::string DescribeChange(std::size_t number, const PointRecord& record, const PointRecord& back) {
    // The first eight bytes are compared as the coordinates; when they agree, only the attribute
    // bytes can differ.
    if (std::memcmp(record.bytes, back.bytes, 8) != 0) {
        return FillText(plat::Tr("record %zu: latitude %s, longitude %s come back as %s, %s"), number,
                        ShownDegrees(DecodeLatitude(record)).c_str(), ShownDegrees(DecodeLongitude(record)).c_str(),
                        ShownDegrees(DecodeLatitude(back)).c_str(), ShownDegrees(DecodeLongitude(back)).c_str());
    }
    return FillText(plat::Tr("record %zu: its attribute bytes %u and %u come back as 0 and 0"), number,
                    static_cast<unsigned>(record.bytes[8]), static_cast<unsigned>(record.bytes[9]));
}

}  // namespace

MapWriteResult WritePointsAsOv2(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;
        // Any message SelectMapPoints left, such as on points left out, is kept for the result
        // returned.
        const std::string leftOutMessage = result.message;
        std::size_t changed = 0;
        std::string firstChange;
        std::string& bytes = result.text;
        bytes.reserve(records.size() * 24);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const PointRecord& record = records[i];
            if (!IsMapPoint(record)) continue;
            const std::int32_t longitude = Ov2Units(DecodeLongitude(record));
            const std::int32_t latitude = Ov2Units(DecodeLatitude(record));
            const PointRecord back = ReadBackFromOv2(latitude, longitude);
            // Every changed point is counted, but only the first is described, which the postfix
            // test on changed picks out.
            if (std::memcmp(back.bytes, record.bytes, kPointRecordSize) != 0 && changed++ == 0)
                firstChange = DescribeChange(i + 1, record, back);
            // Names are ASCII, the same in every code page a device may read.
            const std::string name = "Point " + std::to_string(i + 1);
            bytes += static_cast<char>(kOv2SimplePoint);
            // The length covers the whole record, the name's zero byte included: "Point 12" gives
            // kOv2PointHeaderSize plus 9.
            AppendLittleEndian32(bytes, static_cast<std::int32_t>(kOv2PointHeaderSize + name.size() + 1));
            AppendLittleEndian32(bytes, longitude);
            AppendLittleEndian32(bytes, latitude);
            bytes += name;
            bytes += '\0';
            ++result.written;
        }
        // The bytes built so far are dropped, and the refusal gives the number of changed points
        // against the number written.
        if (changed > 0 && !options.acceptFormatChanges) {
            MapWriteResult refused;
            // Marks a refusal that acceptFormatChanges would have let through.
            refused.changesPoints = true;
            refused.message = FillText(plat::Tr("OV2 keeps each coordinate to 0.00001 degree and no attribute bytes: "
                                                "%zu of the %zu points will not come back as they are from the file "
                                                "(%s)."),
                                       changed, result.written, firstChange.c_str());
            return refused;
        }
        result.message = leftOutMessage;
        result.ok = true;
        return result;
    });
}

}  // namespace vz
