// Messages of our own, posted to the main dialog by the threads that work
// beside it.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace vz {

// The listener's messages carry its serial in lParam: one from a listener
// that is gone must not act on the link that followed it.
constexpr std::uint32_t WM_LISTENER_TEXT = plat::kMsgUser + 100;   // wParam: address of listenerText
constexpr std::uint32_t WM_LISTENER_REPORT = plat::kMsgUser + 101;
constexpr std::uint32_t WM_LISTENER_ERROR = plat::kMsgUser + 102;  // wParam: address of listenerError
constexpr std::uint32_t WM_WORKER_DONE = plat::kMsgUser + 103;     // wParam: the worker's serial

}  // namespace vz
