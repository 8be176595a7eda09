#include "core/show_error_box.h"

#include <string>

#include "platform/kernel.h"
#include "platform/ui.h"

namespace vz {

void ShowErrorBox(const char* text) { plat::ShowMessageBox(nullptr, text, "Error", plat::kBoxIconExclamation); }

void ShowFileErrorBox(const char* text, const char* path, std::uint32_t error) {
    char reason[200];
    plat::DescribeFileError(error, reason, sizeof reason);
    std::string message = std::string(text) + "\n" + path + ": " + reason;
    ShowErrorBox(message.c_str());
}

}  // namespace vz
