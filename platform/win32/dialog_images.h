// The dialogs' pictures at the display's scale. The programs declare
// themselves aware of it, so Windows lays the dialogs out at the display's
// resolution, but bitmaps and icons keep the size they are loaded at: the
// logo is made for the dialog's resolution, and each window gets the icon
// at the sizes that resolution asks for; both again when the window moves
// to a monitor of another scale.
#pragma once

#include <windows.h>

#include "resources/dialog_templates.h"

namespace win32ui {

// Windows' 100 %.
constexpr UINT kBaseDpi = 96;

// Posted on a change of a dialog's resolution (wParam: the new DPI), to be
// taken once Windows has laid the dialog out again.
constexpr UINT kRescaleImages = WM_APP + 2;

// The window's resolution in dots per inch: its monitor's where Windows
// tells it (10 from 1607 on), else the system's.
UINT DpiOf(HWND window);

// A bitmap drawn for 96 DPI, at the given size: as drawn when it is that
// size, else scaled from its largest drawing (there may be one at twice the
// size). Null when the bitmap is not found.
HBITMAP LoadBitmapSized(HINSTANCE instance, int bitmapId, SIZE size);

// While the dialog initialises: its bitmap controls, in the order of the
// description, get their pictures at the dialog's resolution. At 96 DPI a
// picture is shown as drawn; at any other, scaled to fill its place in the
// description as the dialog lays it out, in its own proportions, so that it
// keeps its distance from its neighbours whatever the font makes of them.
void ScaleDialogImages(HWND dialog, HINSTANCE instance, const res::DialogTemplate& description);
// After the dialog moved to a resolution of dpi: its pictures and icons again.
void RescaleDialogImages(HWND dialog, UINT dpi);
// When the dialog is destroyed.
void ReleaseDialogImages(HWND dialog);

// LoadAppIcon's icon, remembered with its resource, so that a window can
// get it at other sizes.
void RememberIconSource(HICON icon, HINSTANCE instance, int iconId);
// The icon as the window's big and small icon, each at the size the
// window's resolution asks for.
void SetDialogIcons(HWND dialog, HICON icon);

}  // namespace win32ui
