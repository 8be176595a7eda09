/*
 * Writes map points as a GPX 1.1 document: a header that binds the vz prefix to
 * kPointAttributesNamespace, the escaped title as metadata, then one wpt per map point, numbered
 * by its place among all records, carrying the two attribute bytes as vz extension elements.
 */
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Coordinates go in lat and lon attributes, latitude first; the name and the attribute bytes go in
// child elements.
void AppendWaypoint(std::string& text, std::size_t number, const PointRecord& record) {
    text += "  <wpt lat=\"";
    text += FormatDegrees(DecodeLatitude(record));
    text += "\" lon=\"";
    text += FormatDegrees(DecodeLongitude(record));
    text += "\">\n    <name>Point ";
    text += std::to_string(number);
    // The attribute bytes use the vz prefix, which only the namespace declaration on the gpx
    // element binds.
    text += "</name>\n    <extensions>\n      <vz:";
    text += kAttribute1Name;
    text += '>';
    text += std::to_string(record.bytes[8]);
    text += "</vz:";
    text += kAttribute1Name;
    text += ">\n      <vz:";
    text += kAttribute2Name;
    text += '>';
    text += std::to_string(record.bytes[9]);
    text += "</vz:";
    text += kAttribute2Name;
    text += ">\n    </extensions>\n  </wpt>\n";
}

}  // namespace

MapWriteResult WritePointsAsGpx(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;

        std::string& text = result.text;
        // A rough size estimate to spare reallocations, not a limit.
        text.reserve(400 + records.size() * 200);
        text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<gpx version=\"1.1\" creator=\"vuzuzod-toolbox\"\n"
                "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                "http://www.topografix.com/GPX/1/1/gpx.xsd\"\n"
                "     xmlns:vz=\"";
        text += kPointAttributesNamespace;
        text += "\">\n  <metadata>\n    <name>";
        // The title is the only text from outside, so it alone is escaped; the other text is
        // digits and fixed names.
        AppendXmlEscaped(text, options.title);
        text += "</name>\n  </metadata>\n";
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Non-map points are skipped but keep their numbers, so names can have gaps.
            if (!IsMapPoint(records[i])) continue;
            AppendWaypoint(text, i + 1, records[i]);
            ++result.written;
        }
        text += "</gpx>\n";
        result.ok = true;
        return result;
    });
}

}  // namespace vz
