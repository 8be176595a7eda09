// Which window a box or a file dialog belongs to. The system names the main
// dialog; while a modal dialog of its own is open over it ("Save User Data
// As", a file dialog, another box), the owner is in that dialog: a box that
// belonged to the main dialog would leave the open dialog taking input
// (a second press gives a second box) and, once closed, could leave the main
// dialog enabled under a dialog that is still open.
#pragma once

#include <windows.h>

namespace win32ui {

// The window the owner is in: owner itself when nothing is open over it,
// else the innermost dialog that owner holds open, through dialogs that
// hold dialogs of their own. Null stays null.
HWND WindowOwnerIsIn(HWND owner);

}  // namespace win32ui
