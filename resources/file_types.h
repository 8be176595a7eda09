// The file dialogs' type names in the owner's language. A type is listed as
// "name (patterns)": only the name is translated, so that the patterns the
// dialogs match stay as the system wrote them. The names of formats (GPX,
// KML, CSV ...) are the same in every language and stay as they are.
#pragma once

#include <string>

namespace res {

// The translation layer's TrC: the text in the chosen language, by its context.
using TranslateInContext = const char* (*)(const char* context, const char* english);

// The description as the dialogs show it.
std::string ShownFileType(const char* description, TranslateInContext translate);

}  // namespace res
