// The open and save file dialogs of the common dialog library.
#pragma once

#include <cstdint>

namespace win32ui {

// Where the extension of a chosen path starts, as the seam tells it: the
// dialog's own offset, or the terminator's index when it reports none (0).
std::uint16_t ExtensionOffset(const char* path, std::uint16_t dialogOffset);

}  // namespace win32ui
