// Which catalog a run speaks: the same order on every system, kept apart
// from the catalog library so that it is tested on its own.
#pragma once

#include <functional>
#include <string>

namespace plat {

// Where a language may come from, in this order; null or empty where not
// given. The last four are the system's (gettext's order: LANGUAGE, a list
// separated by ':', before the locale's LC_ALL, LC_MESSAGES and LANG).
struct LanguageRequest {
    const char* given = nullptr;      // --language
    const char* override_ = nullptr;  // VUZUZOD_LANGUAGE
    const char* language = nullptr;
    const char* lcAll = nullptr;
    const char* lcMessages = nullptr;
    const char* lang = nullptr;
};

// The catalog's code ("de", "pseudo"), or "en" when English is asked for or
// none of the languages asked for has a catalog. "de_AT.UTF-8" is "de_AT"
// where that has a catalog, else "de". A code given on the command line or
// in VUZUZOD_LANGUAGE is the whole choice: an unknown one is English.
std::string ChooseLanguage(const LanguageRequest& request,
                           const std::function<bool(const std::string& code)>& hasCatalog);

}  // namespace plat
