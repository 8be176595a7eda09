// Which catalog a run speaks, from the command line, VUZUZOD_LANGUAGE and
// the system's variables, with the catalogs a build has.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/translation_choice.h"

namespace {

// The six request fields are given in order: --language, VUZUZOD_LANGUAGE, LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG. The cases rely on that order.
struct ChoiceCase {
    const char* what;
    plat::LanguageRequest request;
    const char* expected;
};

// "en" is not in the set: English is the result when nothing matches. No region codes are in the
// set either, so "de_AT" can only fall back to "de".
const std::set<std::string> kCatalogs = {"nl", "de", "es", "fr", "it", "ca", "pseudo"};

// Traced from the rows: in "pt_BR:xx:fr:de", pt_BR and xx have no catalog, so fr wins, even though
// LANG names nl, which has one. An unknown --language yields English rather than falling through
// to VUZUZOD_LANGUAGE. C.UTF-8 in LC_ALL yields English despite a German LANG.
TEST(LanguageChoice, FollowsTheOrderAndFallsBackToTheLanguageOrEnglish) {
    const ChoiceCase cases[] = {
        {"nothing set", {}, "en"},
        {"--language first", {"fr", "de", "it", nullptr, nullptr, "nl_NL.UTF-8"}, "fr"},
        {"VUZUZOD_LANGUAGE before the system", {nullptr, "de", "it", "fr_FR.UTF-8", nullptr, nullptr}, "de"},
        {"an unknown --language is English", {"xx", "de", nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "en"},
        {"en given beats the system", {"en", nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "en"},
        {"an empty override is not one", {"", "", nullptr, nullptr, nullptr, "it_IT.UTF-8"}, "it"},
        {"region falls back to the language", {nullptr, "de_AT.UTF-8", nullptr, nullptr, nullptr, nullptr}, "de"},
        {"modifier and codeset", {nullptr, nullptr, nullptr, nullptr, nullptr, "ca_ES.UTF-8@valencia"}, "ca"},
        {"LANGUAGE is a list", {nullptr, nullptr, "pt_BR:xx:fr:de", nullptr, nullptr, "nl_NL.UTF-8"}, "fr"},
        {"LANGUAGE with English first", {nullptr, nullptr, "en_GB:de", nullptr, nullptr, nullptr}, "en"},
        {"LANGUAGE honoured under the C locale", {nullptr, nullptr, "de", "C", nullptr, nullptr}, "de"},
        {"LANGUAGE without a catalog: the locale", {nullptr, nullptr, "pt", nullptr, nullptr, "es_ES.UTF-8"}, "es"},
        {"LC_ALL before LC_MESSAGES and LANG", {nullptr, nullptr, nullptr, "it_IT.UTF-8", "de_DE", "fr_FR"}, "it"},
        {"LC_MESSAGES before LANG", {nullptr, nullptr, nullptr, nullptr, "nl_BE.UTF-8", "fr_FR"}, "nl"},
        {"C is English", {nullptr, nullptr, nullptr, nullptr, nullptr, "C"}, "en"},
        {"C.UTF-8 is English", {nullptr, nullptr, nullptr, "C.UTF-8", nullptr, "de_DE.UTF-8"}, "en"},
        {"POSIX is English", {nullptr, nullptr, nullptr, nullptr, "POSIX", "de_DE.UTF-8"}, "en"},
        {"an unknown locale is English", {nullptr, nullptr, nullptr, nullptr, nullptr, "pt_BR.UTF-8"}, "en"},
        {"the pseudo-language", {nullptr, "pseudo", nullptr, nullptr, nullptr, nullptr}, "pseudo"},
        {"upper-case language", {"DE", nullptr, nullptr, nullptr, nullptr, nullptr}, "de"},
    };
    // The lambda is the only view ChooseLanguage gets of the catalogs. Codes are looked up in
    // lower case, which is why "DE" finds "de".
    for (const ChoiceCase& c : cases) {
        const std::string chosen =
            plat::ChooseLanguage(c.request, [](const std::string& code) { return kCatalogs.count(code) > 0; });
        EXPECT_EQ(chosen, c.expected) << c.what;
    }
}

// When the region itself has a catalog, the codeset is dropped and "de_AT" is chosen before the
// plain language.
TEST(LanguageChoice, RegionWithItsOwnCatalogIsPreferred) {
    plat::LanguageRequest request;
    request.lang = "de_AT.UTF-8";
    const auto has = [](const std::string& code) { return code == "de" || code == "de_AT"; };
    EXPECT_EQ(plat::ChooseLanguage(request, has), "de_AT");
}

}  // namespace
