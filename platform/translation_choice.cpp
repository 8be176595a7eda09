/*
 * Picks the run's catalog code from a LanguageRequest. A given code or override settles the choice
 * alone. Otherwise each LANGUAGE entry is tried until one has a catalog, and then the first of
 * LC_ALL, LC_MESSAGES and LANG that is set decides.
 */
#include "platform/translation_choice.h"

#include <cctype>
#include <optional>

namespace plat {

namespace {

bool Given(const char* text) { return text && *text; }

// The catalog for one locale name, "en" for English, nothing for a
// language without a catalog.
std::optional<std::string> CatalogFor(std::string name,
                                      const std::function<bool(const std::string&)>& hasCatalog) {
    // "de_AT.UTF-8@euro": the codeset and the modifier say nothing of the language.
    const std::size_t end = name.find_first_of(".@");
    if (end != std::string::npos) name.erase(end);
    if (name.empty()) return std::nullopt;
    if (name == "C" || name == "POSIX") return "en";
    const std::string language = name.substr(0, name.find_first_of("_-"));
    std::string lower;
    for (char c : language) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "en") return "en";
    // Only a name with a region, such as "de_AT", tries its full form before the lowercased
    // language, "de".
    if (name != language && hasCatalog(name)) return name;
    if (hasCatalog(lower)) return lower;
    return std::nullopt;
}

}  // namespace

std::string ChooseLanguage(const LanguageRequest& r, const std::function<bool(const std::string&)>& hasCatalog) {
    for (const char* chosen : {r.given, r.override_}) {
        if (Given(chosen)) return CatalogFor(chosen, hasCatalog).value_or("en");
    }
    if (Given(r.language)) {
        std::string list = r.language;
        std::size_t start = 0;
        // An empty entry, as in "fr::de" or a trailing colon, reaches CatalogFor as "" and yields
        // nothing, so the loop moves on.
        while (start <= list.size()) {
            std::size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            // An entry without a catalog falls through to the next, unlike a locale, which settles
            // on English.
            if (auto found = CatalogFor(list.substr(start, colon - start), hasCatalog)) return *found;
            start = colon + 1;
        }
    }
    for (const char* locale : {r.lcAll, r.lcMessages, r.lang}) {
        if (Given(locale)) return CatalogFor(locale, hasCatalog).value_or("en");
    }
    return "en";
}

}  // namespace plat
