// The firmware upgrade behind the "Software/Language" button: a HEX file is
// read into the image of page 0, shown, confirmed and downloaded.
#pragma once

namespace vz {

// False when no usable file was chosen or the download failed; declining
// the confirmation, or a page that could not be selected, returns true.
bool UpgradeFirmware();

}  // namespace vz
