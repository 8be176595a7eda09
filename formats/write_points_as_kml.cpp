/*
 * Writes map points as a KML 2.2 document: the escaped title as the Document's name, then one
 * Placemark per map point, numbered by its place among all records, holding the two attribute
 * bytes as ExtendedData and the coordinates as a Point.
 */
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// One ExtendedData entry: the name as given, and the byte as a decimal number.
void AppendData(std::string& text, const char* name, std::uint8_t value) {
    text += "        <Data name=\"";
    text += name;
    text += "\"><value>";
    text += std::to_string(value);
    text += "</value></Data>\n";
}

void AppendPlacemark(std::string& text, std::size_t number, const PointRecord& record) {
    // KML wants the children of a Placemark in this order: name, then
    // ExtendedData, then the geometry.
    text += "    <Placemark>\n      <name>Point ";
    text += std::to_string(number);
    text += "</name>\n      <ExtendedData>\n";
    // Both attribute bytes are always written, zeros included.
    AppendData(text, kAttribute1Name, record.bytes[8]);
    AppendData(text, kAttribute2Name, record.bytes[9]);
    text += "      </ExtendedData>\n      <Point><coordinates>";
    // Longitude first, as KML has it.
    text += FormatDegrees(DecodeLongitude(record));
    text += ',';
    text += FormatDegrees(DecodeLatitude(record));
    text += "</coordinates></Point>\n    </Placemark>\n";
}

}  // namespace

MapWriteResult WritePointsAsKml(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;

        std::string& text = result.text;
        // An estimate of about 280 bytes a Placemark, only to spare reallocations.
        text.reserve(200 + records.size() * 280);
        text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n  <Document>\n    <name>";
        // The title is escaped, since it is the only text not made here.
        AppendXmlEscaped(text, options.title);
        text += "</name>\n";
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!IsMapPoint(records[i])) continue;
            AppendPlacemark(text, i + 1, records[i]);
            ++result.written;
        }
        text += "  </Document>\n</kml>\n";
        result.ok = true;
        return result;
    });
}

}  // namespace vz
