#include "formats/format_support.h"

namespace vz {

void AppendXmlEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t':
            case '\n':
            case '\r': out += c; break;
            default:
                // Other control characters cannot appear in XML 1.0 at all,
                // not even as references: they are dropped.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
                break;
        }
    }
}

}  // namespace vz
