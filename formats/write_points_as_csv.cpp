#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

MapWriteResult WritePointsAsCsv(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;

        // Lines end in CR LF as RFC 4180 has them; no field needs quotes.
        std::string& text = result.text;
        text.reserve(64 + records.size() * 64);
        text += "name,latitude,longitude,";
        text += kAttribute1Name;
        text += ',';
        text += kAttribute2Name;
        text += "\r\n";
        for (std::size_t i = 0; i < records.size(); ++i) {
            const PointRecord& record = records[i];
            if (!IsMapPoint(record)) continue;
            text += "Point ";
            text += std::to_string(i + 1);
            text += ',';
            text += FormatDegrees(DecodeLatitude(record));
            text += ',';
            text += FormatDegrees(DecodeLongitude(record));
            text += ',';
            text += std::to_string(record.bytes[8]);
            text += ',';
            text += std::to_string(record.bytes[9]);
            text += "\r\n";
            ++result.written;
        }
        result.ok = true;
        return result;
    });
}

}  // namespace vz
