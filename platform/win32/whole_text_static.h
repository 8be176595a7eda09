// Static texts shown whole (res::kStyleWholeText): the control paints the
// lines it has room for, shortened in the middle where it must be, keeps
// the whole text as its window text and its tooltip, and offers "Copy" on
// its context menu.
#pragma once

#include <windows.h>

#include <string>

#include "resources/dialog_templates.h"

namespace win32ui {

// Takes over the painting of the dialog's whole-text controls; call once
// the dialog's controls exist.
void ShowTextsWhole(HWND dialog, const res::DialogTemplate& description);

// What such a control shows, its lines joined by a line feed.
std::wstring ShownWholeText(HWND item);

// The text of the control's tooltip; empty when it has none.
std::wstring WholeTextTip(HWND item);

}  // namespace win32ui
