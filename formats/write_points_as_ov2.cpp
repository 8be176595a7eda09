#include <cmath>
#include <cstdint>
#include <cstring>

#include "formats/format_support.h"
#include "formats/map_coordinates.h"
#include "formats/ov2_records.h"

namespace vz {

namespace {

void AppendLittleEndian32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Degrees in the file's unit; map points stay within +-18,000,000.
std::int32_t Ov2Units(float arcSeconds) {
    return static_cast<std::int32_t>(std::llround(static_cast<double>(arcSeconds) / kArcSecondsPerDegree *
                                                  kOv2UnitsPerDegree));
}

// The record as an OV2 point gives it back: the attribute bytes are not kept,
// and a reader gives the ones it is told (0 and 0 by default).
PointRecord ReadBackFromOv2(std::int32_t latitude, std::int32_t longitude) {
    return MakePointRecord(ConvertDegreesToArcSeconds(latitude / kOv2UnitsPerDegree),
                           ConvertDegreesToArcSeconds(longitude / kOv2UnitsPerDegree), 0, 0);
}

std::string DescribeChange(std::size_t number, const PointRecord& record, const PointRecord& back) {
    std::string text = "record " + std::to_string(number) + ": ";
    if (std::memcmp(record.bytes, back.bytes, 8) != 0) {
        text += "latitude " + FormatDegrees(DecodeLatitude(record)) + ", longitude " +
                FormatDegrees(DecodeLongitude(record)) + " come back as " + FormatDegrees(DecodeLatitude(back)) +
                ", " + FormatDegrees(DecodeLongitude(back));
    } else {
        text += "its attribute bytes " + std::to_string(record.bytes[8]) + " and " + std::to_string(record.bytes[9]) +
                " come back as 0 and 0";
    }
    return text;
}

}  // namespace

MapWriteResult WritePointsAsOv2(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;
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
            if (std::memcmp(back.bytes, record.bytes, kPointRecordSize) != 0 && changed++ == 0)
                firstChange = DescribeChange(i + 1, record, back);
            // Names are ASCII, the same in every code page a device may read.
            const std::string name = "Point " + std::to_string(i + 1);
            bytes += static_cast<char>(kOv2SimplePoint);
            AppendLittleEndian32(bytes, static_cast<std::int32_t>(kOv2PointHeaderSize + name.size() + 1));
            AppendLittleEndian32(bytes, longitude);
            AppendLittleEndian32(bytes, latitude);
            bytes += name;
            bytes += '\0';
            ++result.written;
        }
        if (changed > 0 && !options.acceptFormatChanges) {
            MapWriteResult refused;
            refused.changesPoints = true;
            refused.message = "OV2 keeps each coordinate to 0.00001 degree and no attribute bytes: " +
                              std::to_string(changed) + " of the " + std::to_string(result.written) +
                              " points will not come back as they are from the file (" + firstChange + ").";
            return refused;
        }
        result.message = leftOutMessage;
        result.ok = true;
        return result;
    });
}

}  // namespace vz
