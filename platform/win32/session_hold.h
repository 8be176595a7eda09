// The reason the program gave Windows for keeping a dialog's session from
// ending, which Windows lists on its shutdown screen; empty when it keeps
// none. Wine keeps no reason to read back, so its tests ask here.
#pragma once

#include <windows.h>

#include <string>

namespace win32ui {

std::wstring SessionHoldReason(HWND dialog);

}  // namespace win32ui
