#include "platform/translation.h"

// The Windows build speaks English until its catalogs are embedded.
namespace plat {

void SelectLanguage(const char*) {}

const char* LanguageCode() { return "en"; }

const char* Tr(const char* english) { return english; }

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    return count == 1 ? singular : plural;
}

const char* TrC(const char*, const char* english) { return english; }

}  // namespace plat
