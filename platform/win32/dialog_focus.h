// Where the keyboard focus starts in a dialog. Windows puts it on the first
// tab stop unless the procedure places it while the dialog initialises; and
// a dialog given the focus itself passes it on to the first tab stop too,
// unless the dialog was meant to hold it (plat::SetDialogFocus with no
// control): then it keeps it.
#pragma once

#include <windows.h>

namespace win32ui {

// True when the procedure placed the focus while it initialised; its
// WM_INITDIALOG must then answer FALSE, or Windows moves the focus again.
bool TakeFocusPlacedAtStart(HWND dialog);
// Whether a WM_SETFOCUS of the dialog is to leave the focus on it.
bool KeepsFocusOnItself(HWND dialog);
void ForgetFocus(HWND dialog);

}  // namespace win32ui
