/*
 * Takes a GPX point's two attribute bytes from elements of our namespace. It looks first among the
 * point's own children, then inside each of its extensions elements, and overwrites the found
 * point's bytes as it goes, so the last such element wins. The first value that is not a byte
 * stops the read and sets result to a refusal naming its line.
 */
#include "core/fill_text.h"
#include "formats/xml_support.h"

namespace vz {

namespace {

// Our two elements among the children of one element.
bool ReadAttributeChildren(const XmlFile& file, const pugi::xml_node& parent, FoundPoint& point,
                           MapReadResult& result) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = LocalName(child);
        // Elements of other names, or of these names in another namespace, are passed over.
        std::uint8_t* target = name == kAttribute1Name ? &point.attribute1
                               : name == kAttribute2Name ? &point.attribute2 : nullptr;
        if (!target || !IsInNamespace(child, kPointAttributesNamespace)) continue;
        // Parsed straight into the found point; on failure the whole read is refused, so the old
        // byte is never used.
        if (!ParseAttributeByte(child.text().get(), target)) {
            result = RefuseRead(FillText(plat::Tr("line %zu: %s \"%s\" is not a whole number from 0 to 255."),
                                         XmlLine(file, child), std::string(name).c_str(),
                                         ShortExcerpt(child.text().get()).c_str()));
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadGpxPointAttributes(const XmlFile& file, const pugi::xml_node& point, FoundPoint& found,
                            MapReadResult& result) {
    // Where GPX puts them, in <extensions>; and straight under the point,
    // where some converters move elements of other namespaces.
    if (!ReadAttributeChildren(file, point, found, result)) return false;
    for (pugi::xml_node child = point.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == "extensions" &&
            !ReadAttributeChildren(file, child, found, result)) {
            return false;
        }
    }
    return true;
}

}  // namespace vz
