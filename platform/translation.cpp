// The owner's language through GNU gettext: the C library's on Linux,
// libintl built for the Windows build. The English text is the key; a
// text without a translation is shown as it stands.
//
// Only the messages follow the language: the program never takes the
// user's whole locale, so numbers written to and read from files keep their
// decimal point whatever the user's locale says.
#include "platform/translation.h"

#include <libintl.h>

#include <string>

#include "platform/translation_catalogs.h"
#include "platform/translation_choice.h"

namespace plat {

namespace {

constexpr const char* kDomain = "vuzuzod-toolbox";

std::string g_code = "en";
bool g_translating = false;

}  // namespace

void SelectLanguage(const char* language) {
    LanguageRequest request = catalogs::SystemLanguages();
    request.given = language;
    g_code = ChooseLanguage(request, catalogs::HasCatalog);
    if (g_code != "en" && !catalogs::UseCatalog(kDomain, g_code)) g_code = "en";
    g_translating = g_code != "en";
    catalogs::FinishChoice(g_code);
}

const char* LanguageCode() { return g_code.c_str(); }

const char* Tr(const char* english) {
    if (!g_translating || !english || !*english) return english;
    return ::dgettext(kDomain, english);
}

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    if (!g_translating) return count == 1 ? singular : plural;
    return ::dngettext(kDomain, singular, plural, count);
}

const char* TrC(const char* context, const char* english) {
    if (!g_translating || !english || !*english) return english;
    // The catalog keys a text with a context as "context\4text".
    const std::string key = std::string(context) + '\4' + english;
    const char* found = ::dgettext(kDomain, key.c_str());
    return found == key.c_str() ? english : found;
}

}  // namespace plat
