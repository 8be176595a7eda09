// Reading an Intel HEX firmware file into a FirmwareImage.
#pragma once

#include <cstdint>
#include <cstdio>

#include "firmware/firmware_image.h"

namespace vz {

// What the reading found beside the image.
struct HexFileReport {
    // The line that could not be read (from 1); 0 when the file ended
    // without its end record.
    std::uint32_t badLine = 0;
    // Whether any record stored the image's language or version byte.
    bool namesItself = false;
    // Whether the reading stopped at a record that reaches past the image.
    bool pastImage = false;
};

// Stores the data records of the open file in image, which the caller has
// filled beforehand. True when the file ends with its end record, or with a
// record that reaches past the image (report->pastImage: the caller warns
// once it takes the file). False on anything else; the image is then of no
// use. Shows nothing.
bool ParseFirmwareHex(std::FILE* file, FirmwareImage& image, HexFileReport* report);

}  // namespace vz
