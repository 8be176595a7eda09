/*
 * Sends text to the reader of the given format, after refusing anything over kMaxMapFileBytes, so
 * text given directly meets the same limit as a file read by ReadPointFile.
 */
#include "core/fill_text.h"
#include "formats/format_support.h"

namespace vz {

MapReadResult ReadPoints(MapFormat format, std::string_view text, const MapReadOptions& options) noexcept {
    if (text.size() > kMaxMapFileBytes) {
        return RunWithoutThrowing<MapReadResult>([] {
            return RefuseRead(FillText(
                plat::Tr("This file is too large to be a point file: a map file may have at most %zu bytes."),
                kMaxMapFileBytes));
        });
    }
    switch (format) {
        case MapFormat::Gpx: return ReadPointsFromGpx(text, options);
        case MapFormat::Kml: return ReadPointsFromKml(text, options);
        case MapFormat::GeoJson: return ReadPointsFromGeoJson(text, options);
        case MapFormat::Csv: return ReadPointsFromCsv(text, options);
        case MapFormat::Ov2: return ReadPointsFromOv2(text, options);
        case MapFormat::Kmz: return ReadPointsFromKmz(text, options);
    }
    // Reached only by a value outside the enumerators, such as one cast from a number; the switch
    // returns for each named format.
    return RunWithoutThrowing<MapReadResult>([] { return RefuseRead(plat::Tr("Unknown map format.")); });
}

}  // namespace vz
