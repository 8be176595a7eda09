// The thread that keeps one read of the device's input reports pending
// while the device is linked, and assembles their text for the dialog.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace vz {

// Null when no thread could be started (after telling the user).
plat::ThreadHandle StartInputListener();
// parameter: the listener's serial, with which it tags its messages.
std::uint32_t InputListenerProc(void* parameter);

// A consistent copy of a listener buffer (listenerText or listenerError),
// cut at its first zero byte and always zero-terminated.
void CopyListenerBuffer(const char* buffer, char (&copy)[257]);

}  // namespace vz
