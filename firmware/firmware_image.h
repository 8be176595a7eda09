// The 32 KB image of the device's firmware page, as built from a HEX file.
#pragma once

#include <cstdint>

#include "platform/translation.h"

namespace vz {

constexpr std::uint16_t kFirmwareImageSize = 0x8000;
// Bytes the file leaves out keep the value of erased flash.
constexpr std::uint8_t kFirmwareFill = 0xFF;

// The image names itself in its last two bytes.
constexpr std::uint16_t kLanguageOffset = 0x7FFE;  // low 4 bits: index into the language names
constexpr std::uint16_t kVersionOffset = 0x7FFF;   // major version in the high 4 bits, minor in the low

struct FirmwareImage {
    std::uint8_t bytes[kFirmwareImageSize];
};

// The language the image's language byte names; "UNKNOWN" for an index
// that names none. In English, as the device names it: plat::Tr gives it
// in the owner's language.
const char* LanguageName(std::uint8_t languageByte);

// The version line the upgrade shows once it has read a file, through
// plat::Tr: major and minor version. A version number, not a decimal: its
// point stays in every language.
constexpr const char* kSoftwareVersionFormat = N_("Software Version : %d.%d");

}  // namespace vz
