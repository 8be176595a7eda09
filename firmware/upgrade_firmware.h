// The firmware upgrade behind the "Software/Language" button: a HEX file is
// read into the image of page 0, shown, confirmed and downloaded.
#pragma once

#include "firmware/firmware_image.h"

namespace vz {

// Reads the HEX file into image as the upgrade does, with its remark and its
// messages; false after the message when the file is missing or invalid.
bool LoadFirmwareImage(const char* szFile, FirmwareImage& image);

// False when no usable file was chosen or the download failed; declining
// the confirmation, or a page that could not be selected, returns true.
bool UpgradeFirmware();

}  // namespace vz
