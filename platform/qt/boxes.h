// Message boxes and the open and save file dialogs. GUI thread only.
#pragma once

#include <QStringList>

#include <cstdint>

#include "platform/ui.h"

namespace vzqt {

int ShowBox(plat::WindowHandle owner, const char* text, const char* title, std::uint32_t flags);
bool ShowFileDialog(plat::FileDialogRequest* request, bool save);

// The Qt name filters of a filter list of description and pattern pairs.
QStringList NameFilters(const char* filter);

}  // namespace vzqt
