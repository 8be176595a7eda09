#include "cli/output_file.h"

#include "platform/console/console_ui.h"
#include "platform/kernel.h"

namespace cli {

bool WriteNewOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    plat::NewFileHandle file = plat::CreateNewFile(path.c_str());
    if (!file) {
        console::note(plat::LastError() == plat::kErrorFileExists
                          ? "Error: " + path + " exists already. Nothing was written."
                          : "Error: cannot create " + path + ".");
        return false;
    }
    bool written = plat::WriteNewFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!plat::CloseNewFile(file) || !written) {
        console::note("Error: cannot write " + path + ".");
        return false;
    }
    return true;
}

}  // namespace cli
