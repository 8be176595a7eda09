#include "firmware/firmware_image.h"

namespace vz {

namespace {

// Slots 7 and 8 name no language.
constexpr const char* LanguageNames[9] = {"ENGLISH", "DUTCH", "GERMAN", "SPANISH", "FRENCH",
                                          "ITALIAN", "CATALONIAN", "", ""};
constexpr std::uint8_t kLanguageIndexMask = 0x0F;

}  // namespace

const char* LanguageName(std::uint8_t languageByte) {
    // Four bits reach past the table; an empty slot is no name either.
    std::uint8_t index = languageByte & kLanguageIndexMask;
    if (index >= sizeof LanguageNames / sizeof LanguageNames[0] || LanguageNames[index][0] == '\0')
        return "UNKNOWN";
    return LanguageNames[index];
}

}  // namespace vz
