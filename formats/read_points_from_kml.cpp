/*
 * Reads points from KML text with pugixml. After LoadXmlFile, each Placemark met in document order
 * may have its two attribute bytes set by ExtendedData. Its geometries are then walked with an
 * explicit stack that opens MultiGeometry and MultiTrack in place. Point and LineString
 * coordinates are split into KmlTuples, each holding its number texts and its line. A Track's
 * coord elements are split on blanks into the same kind of tuple. ReadTuple checks how many
 * numbers there are and parses longitude, then latitude, before AddFoundPoint. The first refusal
 * is returned as it was written.
 */
#include "core/fill_text.h"
#include "formats/map_coordinates.h"
#include "formats/xml_support.h"

namespace vz {

namespace {

// These four characters separate tuples and may surround the commas inside one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One "longitude,latitude[,altitude]" tuple of a <coordinates> text, and the
// line it stands on.
struct KmlTuple {
    // Each number's text as it stands in the file; nothing is parsed until ReadTuple.
    std::vector<std::string_view> numbers;
    // The line on which the tuple's first number stands, counted on from the text node's own line.
    std::size_t line = 0;
};

// The tuples of a <coordinates> element. Tuples are separated by blanks;
// blanks around the commas inside a tuple, which some programs write, are
// passed over.
bool SplitCoordinates(const XmlFile& file, const pugi::xml_node& coordinates, std::vector<KmlTuple>& tuples,
                      MapReadResult& result) {
    // Only the first text or CDATA child is read, and other nodes before it are passed over. An
    // element with no text gives no tuples. So does a null node from ChildElement, which has no
    // children.
    pugi::xml_node textNode = coordinates.first_child();
    while (textNode && textNode.type() != pugi::node_pcdata && textNode.type() != pugi::node_cdata) {
        textNode = textNode.next_sibling();
    }
    if (!textNode) return true;
    std::string_view text = textNode.value();
    // line follows the text, because skipBlanks raises it at each newline it passes.
    std::size_t line = XmlLine(file, textNode);
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && IsBlank(text[at])) {
            if (text[at] == '\n') ++line;
            ++at;
        }
    };
    // Each round starts at the first number of a tuple, after the blanks before it.
    for (skipBlanks(); at < text.size(); skipBlanks()) {
        KmlTuple tuple;
        tuple.line = line;
        for (;;) {
            std::size_t start = at;
            while (at < text.size() && text[at] != ',' && !IsBlank(text[at])) ++at;
            // An empty number stops the read. This happens with "1,,2", with a trailing comma as
            // in "1,2,", and with a leading comma.
            if (at == start) {
                result = RefuseRead(FillText(plat::Tr("line %zu: a number is missing in the coordinates."), line));
                return false;
            }
            tuple.numbers.push_back(text.substr(start, at - start));
            // Blanks after a number are passed over to see whether a comma follows, which keeps "1
            // , 2" a single tuple.
            std::size_t afterNumber = at;
            std::size_t lineAfterNumber = line;
            skipBlanks();
            if (at < text.size() && text[at] == ',') {
                ++at;
                skipBlanks();
                continue;
            }
            // With no comma, the tuple ends and at and line go back to just after the number, so
            // the outer skipBlanks counts those newlines only once. For "1,2", a newline, then
            // "3,4", the second tuple stands one line lower, not two.
            at = afterNumber;
            line = lineAfterNumber;
            break;
        }
        tuples.push_back(std::move(tuple));
    }
    return true;
}

bool ReadTuple(const KmlTuple& tuple, FoundPoint found, const MapReadOptions& options, MapReadResult& result) {
    // Only two or three numbers are accepted; a third, the altitude, is counted but never parsed.
    if (tuple.numbers.size() < 2 || tuple.numbers.size() > 3) {
        result = RefuseRead(
            FillText(plat::Tr("line %zu: coordinates must be a longitude, a latitude and perhaps an altitude."),
                     tuple.line));
        return false;
    }
    // Longitude first, as KML has it.
    if (!ParseDegrees(tuple.numbers[0], &found.longitude)) {
        result = RefuseRead(FillText(plat::Tr("line %zu: the longitude \"%s\" is not a number."), tuple.line,
                                     ShortExcerpt(tuple.numbers[0]).c_str()));
        return false;
    }
    if (!ParseDegrees(tuple.numbers[1], &found.latitude)) {
        result = RefuseRead(FillText(plat::Tr("line %zu: the latitude \"%s\" is not a number."), tuple.line,
                                     ShortExcerpt(tuple.numbers[1]).c_str()));
        return false;
    }
    // found is a copy, so each tuple fills its coordinates over the placemark's attributes. The
    // point is reported under the tuple's line.
    return AddFoundPoint(result, options, found, SourcePlace{"line", tuple.line});
}

// Returns the first element child with this local name, or an empty node. pugixml treats an empty
// node as having no children and no text.
pugi::xml_node ChildElement(const pugi::xml_node& parent, std::string_view localName) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
    }
    return {};
}

// A recorded track as phones and globe viewers write it: <gx:coord>
// elements of "longitude latitude altitude", separated by blanks.
bool ReadTrack(const XmlFile& file, const pugi::xml_node& track, const FoundPoint& found,
               const MapReadOptions& options, MapReadResult& result) {
    // Every coord child becomes one tuple, and the Track's other children are passed over.
    for (pugi::xml_node coord = track.first_child(); coord; coord = coord.next_sibling()) {
        if (coord.type() != pugi::node_element || LocalName(coord) != "coord") continue;
        KmlTuple tuple;
        tuple.line = XmlLine(file, coord);
        std::string_view text = coord.text().get();
        // Numbers are split on blanks only, so a comma stays inside a number. A coord with no
        // numbers reaches ReadTuple with none and is refused there.
        for (std::size_t at = 0; at < text.size();) {
            while (at < text.size() && IsBlank(text[at])) ++at;
            std::size_t start = at;
            while (at < text.size() && !IsBlank(text[at])) ++at;
            if (at > start) tuple.numbers.push_back(text.substr(start, at - start));
        }
        // Through ReadTuple, a coord too needs two or three numbers, longitude first.
        if (!ReadTuple(tuple, found, options, result)) return false;
    }
    return true;
}

// <ExtendedData><Data name="attribute1"><value>12</value></Data>...
bool ReadPlacemarkAttributes(const XmlFile& file, const pugi::xml_node& placemark, FoundPoint& found,
                             MapReadResult& result) {
    pugi::xml_node extended = ChildElement(placemark, "ExtendedData");
    // With no ExtendedData, extended is empty and the loop does nothing.
    for (pugi::xml_node data = extended.first_child(); data; data = data.next_sibling()) {
        if (data.type() != pugi::node_element || LocalName(data) != "Data") continue;
        std::string_view name = data.attribute("name").value();
        // Only Data elements named after the two attributes are read. A later Data with the same
        // name overwrites an earlier one.
        std::uint8_t* target = name == kAttribute1Name ? &found.attribute1
                               : name == kAttribute2Name ? &found.attribute2 : nullptr;
        if (!target) continue;
        pugi::xml_node value = ChildElement(data, "value");
        // Whatever ParseAttributeByte refuses stops the read, with the message naming the Data
        // element's line.
        if (!ParseAttributeByte(value.text().get(), target)) {
            result = RefuseRead(FillText(plat::Tr("line %zu: %s \"%s\" is not a whole number from 0 to 255."),
                                         XmlLine(file, data), std::string(name).c_str(),
                                         ShortExcerpt(value.text().get()).c_str()));
            return false;
        }
    }
    return true;
}

bool ReadPlacemark(const XmlFile& file, const pugi::xml_node& placemark, const MapReadOptions& options,
                   MapReadResult& result) {
    FoundPoint found;
    found.attribute1 = options.attribute1;
    found.attribute2 = options.attribute2;
    // Attributes are read before any geometry, so every point of the placemark carries them.
    if (!ReadPlacemarkAttributes(file, placemark, found, result)) return false;

    // The geometries in document order, MultiGeometry and MultiTrack opened
    // in place; a stack rather than recursion, however deep they nest.
    std::vector<pugi::xml_node> pending;
    // Children are pushed last to first so that popping yields document order. Opened Multi
    // elements push theirs the same way, so their points come where they stand.
    for (pugi::xml_node child = placemark.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        pugi::xml_node geometry = pending.back();
        pending.pop_back();
        // Text and comment nodes are pushed too, and they are dropped here.
        if (geometry.type() != pugi::node_element) continue;
        std::string_view name = LocalName(geometry);
        if (name == "MultiGeometry" || name == "MultiTrack") {
            for (pugi::xml_node child = geometry.last_child(); child; child = child.previous_sibling()) {
                pending.push_back(child);
            }
            continue;
        }
        if (name == "Track") {
            if (!ReadTrack(file, geometry, found, options, result)) return false;
            continue;
        }
        if (name != "Point" && name != "LineString") continue;  // areas and models hold no points

        std::vector<KmlTuple> tuples;
        // A Point or LineString with no coordinates child gives no tuples.
        if (!SplitCoordinates(file, ChildElement(geometry, "coordinates"), tuples, result)) return false;
        // A Point needs exactly one tuple. A LineString may have any number of tuples, none
        // included.
        if (name == "Point" && tuples.size() != 1) {
            result = RefuseRead(FillText(tuples.empty() ? plat::Tr("line %zu: a Point with no coordinates.")
                                                        : plat::Tr("line %zu: a Point with more than one pair of coordinates."),
                                         XmlLine(file, geometry)));
            return false;
        }
        for (const KmlTuple& tuple : tuples) {
            if (!ReadTuple(tuple, found, options, result)) return false;
        }
    }
    return true;
}

}  // namespace

MapReadResult ReadPointsFromKml(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        MapReadResult result;
        XmlFile file;
        if (!LoadXmlFile(text, "KML", "kml", file, result)) return result;

        // Placemarks wherever Documents and Folders put them, in document order.
        pugi::xml_node root = file.document.document_element();
        for (pugi::xml_node node = NextElement(root, root); node; node = NextElement(node, root)) {
            // The first refused Placemark ends the walk with its result.
            if (LocalName(node) == "Placemark" && !ReadPlacemark(file, node, options, result)) return result;
        }
        // ok is set only after every Placemark was read.
        result.ok = true;
        return result;
    });
}

}  // namespace vz
