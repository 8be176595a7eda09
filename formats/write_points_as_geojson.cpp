#include <nlohmann/json.hpp>

#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// A JSON reader takes "-0" for the integer 0 and loses the sign; "-0.0" is
// a floating-point number and keeps it.
std::string JsonDegrees(float arcSeconds) {
    std::string text = FormatDegrees(arcSeconds);
    return text == "-0" ? "-0.0" : text;
}

void AppendFeature(std::string& text, std::size_t number, const PointRecord& record) {
    text += "    {\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [";
    // Longitude first, as GeoJSON has it.
    text += JsonDegrees(DecodeLongitude(record));
    text += ", ";
    text += JsonDegrees(DecodeLatitude(record));
    text += "]}, \"properties\": {\"name\": \"Point ";
    text += std::to_string(number);
    text += "\", \"";
    text += kAttribute1Name;
    text += "\": ";
    text += std::to_string(record.bytes[8]);
    text += ", \"";
    text += kAttribute2Name;
    text += "\": ";
    text += std::to_string(record.bytes[9]);
    text += "}}";
}

}  // namespace

MapWriteResult WritePointsAsGeoJson(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result;
        if (!SelectMapPoints(records, options, result)) return result;

        // The numbers are written by hand, each the shortest text that reads
        // back exactly; the library only quotes the title, replacing any
        // byte that is not UTF-8 rather than failing.
        std::string title =
            nlohmann::json(options.title).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string& text = result.text;
        text.reserve(100 + records.size() * 160);
        text += "{\"type\": \"FeatureCollection\", \"name\": ";
        text += title;
        text += ", \"features\": [";
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!IsMapPoint(records[i])) continue;
            text += result.written == 0 ? "\n" : ",\n";
            AppendFeature(text, i + 1, records[i]);
            ++result.written;
        }
        text += "\n]}\n";
        result.ok = true;
        return result;
    });
}

}  // namespace vz
