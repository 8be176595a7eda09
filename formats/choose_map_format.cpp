/*
 * Picks a map format from the extension of a file name, ignoring case, and returns a choice that
 * is ok only for a known extension. Any other extension leaves the choice not ok and gives it a
 * translated message that names the file. The work runs inside RunWithoutThrowing, so a failed
 * allocation comes back as a refused choice, not as an exception.
 */
#include <algorithm>
#include <cctype>

#include "core/fill_text.h"
#include "formats/format_support.h"

namespace vz {

namespace {

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

}  // namespace

MapFormatChoice ChooseMapFormat(std::string_view fileName) noexcept {
    return RunWithoutThrowing<MapFormatChoice>([&] {
        MapFormatChoice choice;
        // The extension of the last part of the path only: a dot in a folder
        // name says nothing.
        std::size_t slash = fileName.find_last_of("/\\");
        std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
        std::size_t dot = base.rfind('.');
        // No dot, or a name that ends in a dot, gives an empty extension. "Track.GPX" gives "gpx",
        // and "a.tar.gz" gives "gz".
        std::string extension = dot == std::string_view::npos ? std::string() : LowerCase(base.substr(dot + 1));

        if (extension == "gpx") choice.format = MapFormat::Gpx;
        else if (extension == "kml") choice.format = MapFormat::Kml;
        else if (extension == "geojson" || extension == "json") choice.format = MapFormat::GeoJson;
        else if (extension == "csv") choice.format = MapFormat::Csv;
        else if (extension == "ov2") choice.format = MapFormat::Ov2;
        else if (extension == "kmz") choice.format = MapFormat::Kmz;
        else {
            // Only the last part of the path is named, copied into a std::string so that c_str
            // supplies the terminated text that %s needs.
            std::string name(base);
            choice.message = FillText(
                extension == "txt"
                    ? plat::Tr("%s is a user point file, not a map format.")
                    : plat::Tr("%s is not a map format: the name must end in .gpx, .kml, .kmz, .geojson, .json, .csv or .ov2."),
                name.c_str());
            return choice;
        }
        choice.ok = true;
        return choice;
    });
}

}  // namespace vz
