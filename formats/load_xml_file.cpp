#include <cctype>

#include "formats/xml_support.h"

namespace vz {

bool LoadXmlFile(std::string_view text, const char* formatName, const char* rootName, XmlFile& file,
                 MapReadResult& result) {
    file.lineFeeds = IndexLines(text);
    // No DTD is ever expanded by pugixml, so no entity can reach outside
    // the file or blow it up.
    pugi::xml_parse_result parsed = file.document.load_buffer(text.data(), text.size());
    if (!parsed) {
        std::string description = parsed.description();
        if (!description.empty()) {
            description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
        }
        std::size_t offset = parsed.offset < 0 ? 0 : static_cast<std::size_t>(parsed.offset);
        result = RefuseRead("line " + std::to_string(LineAtOffset(file.lineFeeds, offset)) + ": this " + formatName +
                            " file is not well-formed XML (" + description + ").");
        return false;
    }
    pugi::xml_node root = file.document.document_element();
    if (LocalName(root) != rootName) {
        result = RefuseRead("line " + std::to_string(XmlLine(file, root)) + ": this is not a " + formatName +
                            " file: its root element is <" + root.name() + ">, not <" + rootName + ">.");
        return false;
    }
    return true;
}

}  // namespace vz
