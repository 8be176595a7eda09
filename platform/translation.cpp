// The owner's language on Linux: GNU gettext as the C library has it, with
// the catalogs the build compiles from po/.
//
// Only the messages follow the language: the program never takes the
// user's whole locale, so numbers written to and read from files keep their
// decimal point whatever the user's locale says.
#include "platform/translation.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/translation_choice.h"

namespace plat {

namespace {

constexpr const char* kDomain = "vuzuzod-toolbox";

std::string g_code = "en";
bool g_translating = false;

// A program run from the build tree reads the catalogs the build made
// there; an installed one reads them beside its own folder
// (/usr/bin -> /usr/share/locale); VUZUZOD_LOCALE_DIR names another.
std::string CatalogFolder() {
    // A program moved out of its place, or a test's own catalogs.
    if (const char* folder = std::getenv("VUZUZOD_LOCALE_DIR"); folder && *folder) return folder;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return VZ_INSTALLED_LOCALE_DIR;
    std::string exe(self, static_cast<std::size_t>(n));
    const std::string build = VZ_BUILD_DIR "/";
    if (exe.compare(0, build.size(), build) == 0) return VZ_BUILD_LOCALE_DIR;
    const std::size_t slash = exe.rfind('/');
    return exe.substr(0, slash) + "/../share/locale";
}

bool HasCatalog(const std::string& folder, const std::string& language) {
    struct stat s {};
    const std::string path = folder + "/" + language + "/LC_MESSAGES/" + kDomain + ".mo";
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

}  // namespace

void SelectLanguage(const char* language) {
    const std::string folder = CatalogFolder();
    LanguageRequest request;
    request.given = language;
    request.override_ = std::getenv("VUZUZOD_LANGUAGE");
    request.language = std::getenv("LANGUAGE");
    request.lcAll = std::getenv("LC_ALL");
    request.lcMessages = std::getenv("LC_MESSAGES");
    request.lang = std::getenv("LANG");
    g_code = ChooseLanguage(request, [&](const std::string& code) { return HasCatalog(folder, code); });
    g_translating = g_code != "en";
    // A library may have taken the user's whole locale (QApplication does):
    // numbers written to files and read from them keep the decimal point.
    ::setlocale(LC_NUMERIC, "C");
    // Programs this one starts (the command line's one process per device)
    // speak as it does.
    ::setenv("VUZUZOD_LANGUAGE", g_code.c_str(), 1);
    if (!g_translating) return;
    // gettext takes the language from LANGUAGE, but not under the C locale
    // (nor when the user's locale is not generated on this machine): the
    // messages alone get the C library's UTF-8 locale, which every glibc
    // has, and LANGUAGE names the one catalog chosen.
    ::setlocale(LC_MESSAGES, "C.UTF-8");
    ::setenv("LANGUAGE", g_code.c_str(), 1);
    ::bindtextdomain(kDomain, folder.c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    // Setting the domain again also makes gettext forget what it looked up
    // in the language chosen before.
    ::textdomain(kDomain);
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
