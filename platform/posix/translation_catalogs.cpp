// The catalogs on Linux: .mo files that the build compiles into its tree
// and the package installs to /usr/share/locale, read by the C library's
// gettext.
#include "platform/translation_catalogs.h"

#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace plat::catalogs {

namespace {

// A program run from the build tree reads the catalogs the build made
// there; an installed one reads them beside its own folder
// (/usr/bin -> /usr/share/locale); VUZUZOD_LOCALE_DIR names another (a
// program moved out of its place, a test's own catalogs).
std::string CatalogFolder() {
    if (const char* folder = std::getenv("VUZUZOD_LOCALE_DIR"); folder && *folder) return folder;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return VZ_INSTALLED_LOCALE_DIR;
    const std::string exe(self, static_cast<std::size_t>(n));
    const std::string build = VZ_BUILD_DIR "/";
    if (exe.compare(0, build.size(), build) == 0) return VZ_BUILD_LOCALE_DIR;
    return exe.substr(0, exe.rfind('/')) + "/../share/locale";
}

}  // namespace

LanguageRequest SystemLanguages() {
    LanguageRequest request;
    request.override_ = std::getenv("VUZUZOD_LANGUAGE");
    request.language = std::getenv("LANGUAGE");
    request.lcAll = std::getenv("LC_ALL");
    request.lcMessages = std::getenv("LC_MESSAGES");
    request.lang = std::getenv("LANG");
    return request;
}

bool HasCatalog(const std::string& code) {
    struct stat s {};
    const std::string path = CatalogFolder() + "/" + code + "/LC_MESSAGES/vuzuzod-toolbox.mo";
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool UseCatalog(const char* domain, const std::string& code) {
    // gettext takes the language from LANGUAGE, but not under the C locale
    // (nor when the user's locale is not generated on this machine): the
    // messages alone get the C library's UTF-8 locale, which every glibc
    // has, and LANGUAGE names the one catalog chosen.
    if (!::setlocale(LC_MESSAGES, "C.UTF-8")) return false;
    ::setenv("LANGUAGE", code.c_str(), 1);
    if (!::bindtextdomain(domain, CatalogFolder().c_str())) return false;
    ::bind_textdomain_codeset(domain, "UTF-8");
    // Setting the domain again also makes gettext forget what it looked up
    // in the language chosen before.
    ::textdomain(domain);
    return true;
}

void FinishChoice(const std::string& code) {
    ::setenv("VUZUZOD_LANGUAGE", code.c_str(), 1);
    // English throughout: the C library's own messages (strerror) too, not
    // those of a locale that a library took before.
    if (code == "en") ::setlocale(LC_MESSAGES, "C");
    // A library may have taken the user's whole locale (QApplication does):
    // numbers written to files and read from them keep the decimal point.
    ::setlocale(LC_NUMERIC, "C");
}

}  // namespace plat::catalogs
