// Dialog 101, the program's main window, and the two small operations that
// every part of the program uses: the link indicator and the error box.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui.h"

namespace vz {

// Messages of our own, posted to the main dialog.
constexpr std::uint32_t WM_LISTENER_TEXT = plat::kMsgUser + 100;   // wParam: address of listenerText
constexpr std::uint32_t WM_LISTENER_REPORT = plat::kMsgUser + 101;
constexpr std::uint32_t WM_LISTENER_ERROR = plat::kMsgUser + 102;  // wParam: address of listenerError
constexpr std::uint32_t WM_WORKER_DONE = plat::kMsgUser + 103;     // wParam: the worker's serial

constexpr const char* kMainCaption = "Korvante PC software Ver 3.1";

std::intptr_t MainDialogProc(plat::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);

void ShowLinkState(plat::WindowHandle window, std::int32_t linked);

// A box with no owner, titled "Error", with the exclamation icon and OK.
void ShowErrorBox(const char* text);

}  // namespace vz
