// Dialogs built from the shared dialog descriptions, and the handles by
// which the system knows them and their controls. GUI thread only.
#pragma once

#include <QFont>
#include <QRect>

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "platform/ui.h"
#include "resources/dialog_templates.h"

class QWidget;

namespace vzqt {

// The dialog font: the template's face where installed, else the closest one.
QFont DialogFont(const res::DialogTemplate& dialog);
// A rectangle in dialog units, in pixels under that font.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

// Builds the dialog, sends it kMsgInitDialog and runs it modally until
// EndDialogWindow; returns the result given there, -1 for an unknown template.
std::intptr_t RunDialog(int templateId, plat::WindowHandle owner, plat::DialogProc proc, std::intptr_t param);
void EndDialogWindow(plat::WindowHandle dialog, std::intptr_t result);

// The widget behind a dialog or control handle; null for any other handle.
QWidget* WindowWidget(plat::WindowHandle window);
// The top-level window of a handle, for owning boxes; null when none.
QWidget* OwnerWindow(plat::WindowHandle window);
plat::WindowHandle ItemHandle(plat::WindowHandle dialog, int id);
QWidget* ItemWidget(plat::WindowHandle dialog, int id);

// The dialogs open now, the first opened first.
std::vector<plat::WindowHandle> OpenDialogHandles();
// Gives the message to the dialog's procedure now; 0 for a dialog that has ended.
std::intptr_t SendToDialog(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);

}  // namespace vzqt
