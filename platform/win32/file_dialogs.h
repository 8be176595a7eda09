// The open and save file dialogs of the common dialog library, in UTF-16;
// the seam's request carries UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace win32ui {

// Where the extension of a chosen path starts, as the seam tells it: the
// dialog's own offset, or the terminator's index when it reports none (0).
std::uint16_t ExtensionOffset(const char* path, std::uint16_t dialogOffset);

// The request's filter as the dialog takes it: each text in UTF-16, the
// pairs each ended by a zero, the list by one more.
std::wstring WideFilter(const char* filter);

// The dialog's choice into the request: the path and the title in UTF-8, and
// the extension's offset (in UTF-16 units from the dialog) in bytes. False
// when the path or the title does not fit the request's buffers.
bool FileChoiceToRequest(const wchar_t* path, const wchar_t* fileTitle, std::uint16_t dialogOffset,
                         plat::FileDialogRequest* request);

}  // namespace win32ui
