// Dialog templates in memory, built from the shared description of the
// program's dialogs (resources/dialog_templates.h): the Win32 windows and the
// other backends' windows come from the same tables.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"

namespace win32ui {

struct ControlStyle {
    const char* windowClass;
    DWORD style;
    DWORD extendedStyle;
};

DWORD DialogStyle(const res::DialogTemplate& dialog);

// The font the dialog is laid out in: the system's message font (Segoe UI
// 9 on Windows 10 and 11) where the system tells it, else the description's.
struct DialogFont {
    std::wstring face;
    int points;
};
DialogFont SystemDialogFont(const res::DialogTemplate& dialog);
ControlStyle StyleOf(const res::ControlTemplate& control);

// Gives each picture of the dialog its description's text as its name: a
// template can only name a picture's image. Called as the dialog opens.
void NameImages(HWND dialog, const res::DialogTemplate& description);

// A DLGTEMPLATEEX with its DLGITEMTEMPLATEEXs, ready for DialogBoxIndirectParamW:
// the description's texts in the owner's language, its widths grown where
// a translation needs more room.
// WORDs, so that the DWORD alignment the layout asks for is counted in pairs.
class DialogTemplateImage {
public:
    explicit DialogTemplateImage(const res::DialogTemplate& description);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void AlignToDword();
    void AddDword(DWORD value);
    void AddShort(int value);
    void AddText(const char* text);
    void AddControl(const res::ControlTemplate& control);

    std::vector<WORD> words_;  // its storage comes suitably aligned from the heap
};

}  // namespace win32ui
