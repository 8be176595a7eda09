// The reason the program gave Windows for keeping a dialog's session from
// ending, as Windows lists it; empty when it keeps none. Wine does not
// read the reason back, so its tests ask here.
#pragma once

#include <windows.h>

#include <string>

namespace win32ui {

std::wstring SessionHoldReason(HWND dialog);

}  // namespace win32ui
