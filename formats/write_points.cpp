/*
 * Dispatches a write to the writer for the chosen MapFormat, each returning its own
 * MapWriteResult. A value outside the listed enumerators falls out of the switch and gets a result
 * with only its message set, built inside RunWithoutThrowing as each writer's body is.
 */
#include "formats/format_support.h"

namespace vz {

MapWriteResult WritePoints(MapFormat format, std::span<const PointRecord> records,
                           const MapWriteOptions& options) noexcept {
    switch (format) {
        case MapFormat::Gpx: return WritePointsAsGpx(records, options);
        case MapFormat::Kml: return WritePointsAsKml(records, options);
        case MapFormat::GeoJson: return WritePointsAsGeoJson(records, options);
        case MapFormat::Csv: return WritePointsAsCsv(records, options);
        case MapFormat::Ov2: return WritePointsAsOv2(records, options);
        case MapFormat::Kmz: return WritePointsAsKmz(records, options);
    }
    return RunWithoutThrowing<MapWriteResult>([] {
        MapWriteResult result;
        result.message = plat::Tr("Unknown map format.");
        return result;
    });
}

}  // namespace vz
