// The file dialogs' type names in the owner's language. A type is listed as
// "name (patterns)": only the name is translated, so that the patterns the
// dialogs match stay as the system wrote them. The names of formats (GPX,
// KML, CSV ...) are the same in every language and stay as they are.
#pragma once

#include <cstring>
#include <string>

#include "platform/translation.h"

namespace plat {

inline const char* FileTypeName(const std::string& name) {
    // TRANSLATORS: a type of file in the open and save dialogs' lists.
    if (name == "User Point File") return TrC("file type", "User Point File");
    if (name == "All point files") return TrC("file type", "All point files");
    if (name == "All files") return TrC("file type", "All files");
    if (name == "All") return TrC("file type", "All");
    if (name == "Firmware File") return TrC("file type", "Firmware File");
    if (name == "Database File") return TrC("file type", "Database File");
    return nullptr;
}

// The description as the dialog shows it: its name translated, its
// patterns in parentheses as they are.
inline std::string ShownFileType(const char* description) {
    const std::string whole = description ? description : "";
    const std::size_t open = whole.rfind(" (");
    const bool hasPatterns = open != std::string::npos && !whole.empty() && whole.back() == ')';
    const std::string name = hasPatterns ? whole.substr(0, open) : whole;
    const char* shown = FileTypeName(name);
    if (!shown) return whole;
    return hasPatterns ? shown + whole.substr(open) : std::string(shown);
}

}  // namespace plat
