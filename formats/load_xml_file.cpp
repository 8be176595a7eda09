#include <algorithm>
#include <cctype>

#include "core/fill_text.h"
#include "formats/xml_support.h"

namespace vz {

namespace {

// Every element, text, comment and attribute costs the parser a node of
// some tens of bytes, and each of them begins with '<' or holds a '='
// (text lies between two of them): counting those before parsing keeps a
// file of tiny elements from building many times its size.
bool CheckNodeCount(const XmlFile& file, const char* formatName, MapReadResult& result) {
    std::string_view text = file.lines.text;
    const std::size_t allowed = std::max(kMaxXmlNodes, text.size() / kMinXmlBytesPerNode);
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '<' && text[at] != '=') continue;
        if (++count > allowed) {
            result = RefuseRead(FillText(plat::Tr("line %zu: this %s file has more elements and attributes than a map "
                                                  "file may hold (%zu for its size)."),
                                         LineAtOffset(file.lines, at), formatName, allowed));
            return false;
        }
    }
    return true;
}

// The path of an element from the root, for a message: at most the first
// few names, so that a deep nest gives a short text.
std::string ElementPath(pugi::xml_node node) {
    std::vector<std::string_view> names;
    for (; node.type() == pugi::node_element; node = node.parent()) names.push_back(node.name());
    std::string path;
    std::size_t shown = 0;
    for (auto name = names.rbegin(); name != names.rend(); ++name, ++shown) {
        path.push_back('/');
        if (shown == 6) {
            path.append("...");
            break;
        }
        path.append(ShortExcerpt(*name, 24));
    }
    return path;
}

bool CheckNesting(const XmlFile& file, const char* formatName, MapReadResult& result) {
    // Depth first without recursion: down to a first child, else across to
    // the next sibling of the nearest node that has one.
    pugi::xml_node root = file.document.document_element();
    std::size_t depth = 1;
    for (pugi::xml_node node = root; node;) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > kMaxNesting && node.type() == pugi::node_element) {
                result = RefuseRead(FillText(plat::Tr("line %zu, at %s: this %s file nests elements deeper than %zu levels."),
                                             XmlLine(file, node), ElementPath(node).c_str(), formatName, kMaxNesting));
                return false;
            }
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        node = node == root ? pugi::xml_node() : node.next_sibling();
    }
    return true;
}

}  // namespace

bool LoadXmlFile(std::string_view text, const char* formatName, const char* rootName, XmlFile& file,
                 MapReadResult& result) {
    file.lines = IndexLines(text);
    if (!CheckNodeCount(file, formatName, result)) return false;
    // No DTD is ever expanded by pugixml, so no entity can reach outside
    // the file or blow it up.
    pugi::xml_parse_result parsed = file.document.load_buffer(text.data(), text.size());
    if (!parsed) {
        std::string description = parsed.description();
        if (!description.empty()) {
            description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
        }
        std::size_t offset = parsed.offset < 0 ? 0 : static_cast<std::size_t>(parsed.offset);
        // The parser's own words stay as it gives them.
        result = RefuseRead(FillText(plat::Tr("line %zu: this %s file is not well-formed XML (%s)."),
                                     LineAtOffset(file.lines, offset), formatName, description.c_str()));
        return false;
    }
    if (!CheckNesting(file, formatName, result)) return false;
    pugi::xml_node root = file.document.document_element();
    if (LocalName(root) != rootName) {
        result = RefuseRead(FillText(plat::Tr("line %zu: this is not a %s file: its root element is <%s>, not <%s>."),
                                     XmlLine(file, root), formatName, ShortExcerpt(root.name()).c_str(), rootName));
        return false;
    }
    return true;
}

}  // namespace vz
