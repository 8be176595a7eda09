/*
 * Writes map points as CSV text in one of two styles: a table with a header, latitude first, or
 * POI lines without a header, longitude first, with the attribute bytes quoted in a remark. Both
 * call SelectMapPoints first, which may refuse, then skip records that are not map points and
 * number each kept one by its place among all records.
 */
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Longitude first, no header; the name and the remark quoted, as POI
// loaders expect them. The remark is the one place for the attribute bytes.
MapWriteResult WritePoiLines(std::span<const PointRecord> records, const MapWriteOptions& options) {
    MapWriteResult result;
    // A refusal from SelectMapPoints is returned as it stands, with no text.
    if (!SelectMapPoints(records, options, result)) return result;
    std::string& text = result.text;
    // A guess at about 80 bytes a line, only to spare reallocations; the text grows past it when
    // needed.
    text.reserve(records.size() * 80);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PointRecord& record = records[i];
        if (!IsMapPoint(record)) continue;
        text += FormatDegrees(DecodeLongitude(record));
        text += ',';
        text += FormatDegrees(DecodeLatitude(record));
        text += ",\"Point ";
        // The number is the record's position among all records, so left-out records leave gaps:
        // records 1 and 3 kept give "Point 1" and "Point 3".
        text += std::to_string(i + 1);
        text += "\",\"";
        text += kAttribute1Name;
        text += '=';
        // The attribute bytes are written as decimal numbers.
        text += std::to_string(record.bytes[8]);
        text += ' ';
        text += kAttribute2Name;
        text += '=';
        text += std::to_string(record.bytes[9]);
        // Each line ends in CR LF, the last one too.
        text += "\"\r\n";
        ++result.written;
    }
    result.ok = true;
    return result;
}

}  // namespace

MapWriteResult WritePointsAsCsv(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        // The POI style does the whole write itself, its own selection included.
        if (options.csvStyle == CsvStyle::Poi) return WritePoiLines(records, options);
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;

        // Lines end in CR LF as RFC 4180 has them; no field needs quotes.
        std::string& text = result.text;
        text.reserve(64 + records.size() * 64);
        // Latitude comes before longitude here, the other way round from the POI style.
        text += "name,latitude,longitude,";
        text += kAttribute1Name;
        text += ',';
        text += kAttribute2Name;
        text += "\r\n";
        for (std::size_t i = 0; i < records.size(); ++i) {
            const PointRecord& record = records[i];
            // Points that are not map points are skipped but still use up their numbers.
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
