#include "resources/file_types.h"

namespace res {

namespace {

// The translated name, or null for a name that is the same in every language.
const char* TypeName(const std::string& name, TranslateInContext TrC) {
    // TRANSLATORS: a type of file in the open and save dialogs' lists.
    if (name == "User Point File") return TrC("file type", "User Point File");
    if (name == "All point files") return TrC("file type", "All point files");
    if (name == "All files") return TrC("file type", "All files");
    if (name == "All") return TrC("file type", "All");
    if (name == "Firmware File") return TrC("file type", "Firmware File");
    if (name == "Database File") return TrC("file type", "Database File");
    return nullptr;
}

}  // namespace

std::string ShownFileType(const char* description, TranslateInContext translate) {
    const std::string whole = description ? description : "";
    const std::size_t open = whole.rfind(" (");
    const bool hasPatterns = open != std::string::npos && whole.back() == ')';
    const char* shown = TypeName(hasPatterns ? whole.substr(0, open) : whole, translate);
    if (!shown) return whole;
    return hasPatterns ? shown + whole.substr(open) : std::string(shown);
}

}  // namespace res
