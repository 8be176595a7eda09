/*
 * Helpers over a pugixml tree: the line a node starts on, an element's name without its prefix,
 * whether its prefix resolves to a namespace by the xmlns declarations in scope, and a walk
 * through elements in document order that uses no recursion.
 */
#include <cstring>

#include "formats/xml_support.h"

namespace vz {

std::size_t XmlLine(const XmlFile& file, const pugi::xml_node& node) {
    // pugixml gives a negative offset when it has none, and such a node is given the line of
    // offset 0.
    std::ptrdiff_t offset = node.offset_debug();
    return LineAtOffset(file.lines, offset < 0 ? 0 : static_cast<std::size_t>(offset));
}

std::string_view LocalName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    std::size_t colon = name.find(':');
    // Only the first colon splits, so "a:b:c" gives "b:c"; a name with no colon is returned whole.
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsInNamespace(const pugi::xml_node& node, const char* namespaceUri) {
    std::string_view name = node.name();
    std::size_t colon = name.find(':');
    // No prefix looks for the default xmlns declaration; a prefix p looks for xmlns:p.
    std::string declaration =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
    // The nearest declaration wins, so an inner one overrides an outer one; past the elements the
    // walk stops, and an undeclared prefix gives false.
    for (pugi::xml_node scope = node; scope.type() == pugi::node_element; scope = scope.parent()) {
        pugi::xml_attribute bound = scope.attribute(declaration.c_str());
        if (bound) return std::strcmp(bound.value(), namespaceUri) == 0;
    }
    return false;
}

namespace {

// Child first, else the next sibling, else climb to a parent and try its sibling; the climb stops
// at root, so nothing outside root is reached, and the end gives an empty node.
pugi::xml_node NextNode(pugi::xml_node node, const pugi::xml_node& root) {
    if (node.first_child()) return node.first_child();
    while (node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

}  // namespace

pugi::xml_node NextElement(const pugi::xml_node& node, const pugi::xml_node& root) {
    // Text, comments and the like are passed over, in document order too.
    pugi::xml_node next = NextNode(node, root);
    while (next && next.type() != pugi::node_element) next = NextNode(next, root);
    // Empty when no element follows below root.
    return next;
}

}  // namespace vz
