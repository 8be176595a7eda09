/*
 * Builds the KML text with WritePointsAsKml, then zips it as the one entry doc.kml; a successful
 * result keeps the KML write's count and message, only its text being replaced by the archive's
 * bytes.
 */
#include "formats/format_support.h"
#include "formats/kmz_archive.h"

namespace vz {

MapWriteResult WritePointsAsKmz(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept {
    return RunWithoutThrowing<MapWriteResult>([&] {
        MapWriteResult result = WritePointsAsKml(records, options);
        if (!result.ok) return result;
        std::string archive;
        std::string message;
        // A failure gives a fresh result carrying only ZipDocKml's message, without the count of
        // points written.
        if (!ZipDocKml(result.text, &archive, &message)) {
            MapWriteResult refused;
            refused.message = message;
            return refused;
        }
        result.text = std::move(archive);
        return result;
    });
}

}  // namespace vz
