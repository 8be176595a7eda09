// Reading an Intel HEX firmware file into a FirmwareImage.
#pragma once

#include <cstdio>

#include "firmware/firmware_image.h"

namespace vz {

// Stores the data records of the open file in image, which the caller has
// filled beforehand. True when the file ends with its end record, or with a
// record that reaches past the image (after a warning). False, without a
// message, on anything else; the image is then of no use.
bool ParseFirmwareHex(std::FILE* file, FirmwareImage& image);

}  // namespace vz
