#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/kmz_archive.h"

namespace vz {

MapReadResult ReadPointsFromKmz(std::string_view bytes, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        const KmzEntry entry = UnzipFirstKml(bytes);
        if (!entry.ok) return RefuseRead(entry.message);
        MapReadResult result = ReadPointsFromKml(entry.kml, options);
        // The KML's own message names a line: of the entry, not of the archive.
        if (!result.ok)
            result.message = FillText(plat::Tr("%s in the KMZ archive, %s"), entry.name.c_str(), result.message.c_str());
        return result;
    });
}

}  // namespace vz
