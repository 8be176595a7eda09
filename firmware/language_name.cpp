#include "firmware/firmware_image.h"

#include "platform/translation.h"

namespace vz {

namespace {

// Slots 7 and 8 name no language. The names are the device's own words,
// which --json reports as they are: they are translated where shown.
// TRANSLATORS: the firmware's language, as the owner's language names it, in upper case.
constexpr const char* LanguageNames[9] = {N_("ENGLISH"), N_("DUTCH"),   N_("GERMAN"),     N_("SPANISH"), N_("FRENCH"),
                                          N_("ITALIAN"), N_("CATALONIAN"), "", ""};
constexpr std::uint8_t kLanguageIndexMask = 0x0F;

}  // namespace

const char* LanguageName(std::uint8_t languageByte) {
    // Four bits reach past the table; an empty slot is no name either.
    std::uint8_t index = languageByte & kLanguageIndexMask;
    if (index >= sizeof LanguageNames / sizeof LanguageNames[0] || LanguageNames[index][0] == '\0')
        return N_("UNKNOWN");
    return LanguageNames[index];
}

}  // namespace vz
