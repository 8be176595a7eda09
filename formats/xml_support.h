// What the GPX and KML readers share. For this folder only.
#pragma once

#include <pugixml.hpp>

#include "formats/format_support.h"

namespace vz {

// A parsed XML file and the lines of its text, for naming lines.
struct XmlFile {
    pugi::xml_document document;
    LineIndex lines;
};

// Parses the text and checks that its root element has the local name
// given; false, with the read refused and the line named, otherwise. A file
// with more elements and attributes than kMaxXmlNodes allows, or elements
// nested deeper than kMaxNesting, is refused too.
bool LoadXmlFile(std::string_view text, const char* formatName, const char* rootName, XmlFile& file,
                 MapReadResult& result);

// The line where a node starts.
std::size_t XmlLine(const XmlFile& file, const pugi::xml_node& node);

// The name of an element without its namespace prefix.
std::string_view LocalName(const pugi::xml_node& node);

// Whether an element's prefix (or none) stands for the namespace given, by
// the declarations on it and its ancestors.
bool IsInNamespace(const pugi::xml_node& node, const char* namespaceUri);

// The element after this one in document order below root, or an empty
// node: depth-first, without recursion, so that no nesting exhausts the
// stack.
pugi::xml_node NextElement(const pugi::xml_node& node, const pugi::xml_node& root);

}  // namespace vz

namespace vz {

// The attribute bytes a GPX point gives in our namespace, over the
// defaults already in found; false, with the read refused, when one is not
// a byte.
bool ReadGpxPointAttributes(const XmlFile& file, const pugi::xml_node& point, FoundPoint& found,
                            MapReadResult& result);

}  // namespace vz
