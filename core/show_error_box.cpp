#include "core/show_error_box.h"

#include "platform/ui.h"

namespace vz {

void ShowErrorBox(const char* text) { plat::ShowMessageBox(nullptr, text, "Error", plat::kBoxIconExclamation); }

}  // namespace vz
