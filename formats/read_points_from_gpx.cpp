/*
 * Reads points from GPX text with pugixml. After LoadXmlFile, the root's children are walked once:
 * each wpt is read directly, each rte through its rtept children, and each trk through the trkpt
 * children of its trkseg elements. A point element must carry lat and lon attributes that
 * ParseDegrees accepts. ReadGpxPointAttributes is then given the point, which holds the option
 * attributes, before AddFoundPoint records it under its line. The first refusal returns the result
 * as that step wrote it.
 */
#include "core/fill_text.h"
#include "formats/map_coordinates.h"
#include "formats/xml_support.h"

namespace vz {

namespace {

// notNumber: the message, in English, for a value that is no number: the
// line, then the value.
bool ReadCoordinateAttribute(const XmlFile& file, const pugi::xml_node& point, const char* attribute,
                             const char* notNumber, double* degrees, MapReadResult& result) {
    pugi::xml_attribute value = point.attribute(attribute);
    if (!value) {
        // A missing attribute and one that does not parse get different messages, and both name
        // the element's line.
        result = RefuseRead(FillText(plat::Tr("line %zu: a <%s> without its %s attribute."), XmlLine(file, point),
                                     point.name(), attribute));
        return false;
    }
    if (!ParseDegrees(value.value(), degrees)) {
        // notNumber is only marked with N_ by its caller, and it is translated here when the
        // message is made.
        result = RefuseRead(FillText(plat::Tr(notNumber), XmlLine(file, point), ShortExcerpt(value.value()).c_str()));
        return false;
    }
    return true;
}

bool ReadGpxPoint(const XmlFile& file, const pugi::xml_node& point, const MapReadOptions& options,
                  MapReadResult& result) {
    FoundPoint found;
    found.attribute1 = options.attribute1;
    found.attribute2 = options.attribute2;
    // The steps run in order and stop at the first failure: lat, lon, attributes, then
    // AddFoundPoint. Each failing step has already written result.
    return ReadCoordinateAttribute(file, point, "lat", N_("line %zu: the latitude \"%s\" is not a number."),
                                   &found.latitude, result) &&
           ReadCoordinateAttribute(file, point, "lon", N_("line %zu: the longitude \"%s\" is not a number."),
                                   &found.longitude, result) &&
           ReadGpxPointAttributes(file, point, found, result) &&
           AddFoundPoint(result, options, found, SourcePlace{"line", XmlLine(file, point)});
}

// The points among the children of one element that have the local name given.
bool ReadGpxPoints(const XmlFile& file, const pugi::xml_node& parent, std::string_view name,
                   const MapReadOptions& options, MapReadResult& result) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        // Only direct element children with the given name count; anything else among them is
        // passed over.
        if (child.type() == pugi::node_element && LocalName(child) == name &&
            !ReadGpxPoint(file, child, options, result)) {
            return false;
        }
    }
    return true;
}

}  // namespace

MapReadResult ReadPointsFromGpx(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        MapReadResult result;
        XmlFile file;
        // On a failed load, the result that LoadXmlFile wrote is returned.
        if (!LoadXmlFile(text, "GPX", "gpx", file, result)) return result;

        // Waypoints, routes and tracks as they come: GPX puts them in that
        // order, but files from other programs may mix them.
        for (pugi::xml_node child = file.document.document_element().first_child(); child;
             child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            std::string_view name = LocalName(child);
            bool read = true;
            // Root children other than wpt, rte and trk are passed over.
            if (name == "wpt") read = ReadGpxPoint(file, child, options, result);
            else if (name == "rte") read = ReadGpxPoints(file, child, "rtept", options, result);
            else if (name == "trk") {
                // Only trkseg children of a trk are searched, and the read flag ends the loop at
                // the first refused segment.
                for (pugi::xml_node segment = child.first_child(); read && segment;
                     segment = segment.next_sibling()) {
                    if (segment.type() == pugi::node_element && LocalName(segment) == "trkseg") {
                        read = ReadGpxPoints(file, segment, "trkpt", options, result);
                    }
                }
            }
            if (!read) return result;
        }
        // ok is set only after every child of the root was read.
        result.ok = true;
        return result;
    });
}

}  // namespace vz
