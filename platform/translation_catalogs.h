// What the translation layer needs from each system: the languages the
// system asks for, the catalogs at hand, and making gettext read one.
#pragma once

#include <string>

#include "platform/translation_choice.h"

namespace plat::catalogs {

// The system's own wishes (environment, and on Windows the user's UI
// language); `given` and the override are left to the caller.
LanguageRequest SystemLanguages();

bool HasCatalog(const std::string& code);

// Makes gettext read the catalog of `code` for the domain; false when it
// cannot be read (the run is English then).
bool UseCatalog(const char* domain, const std::string& code);

// After every choice, English too: the programs this one starts speak as
// it does, and numbers are formatted as C formats them.
void FinishChoice(const std::string& code);

}  // namespace plat::catalogs
