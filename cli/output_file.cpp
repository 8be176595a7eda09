#include "cli/output_file.h"

#include "cli/std_streams.h"
#include "platform/console/console_ui.h"
#include "platform/kernel.h"

namespace cli {

namespace {

std::string Reason() {
    char reason[200];
    plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
    return reason;
}

}  // namespace

std::string ExistsText(const std::string& path, const char* notDone) {
    return path + " exists already. " + notDone + " Use --force to replace it.";
}

// No part of the file is left when it cannot be written whole (the seam
// writes beside it and puts it in place at the end); a file replaced stays
// whole until then.
bool WriteNewOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace) {
    if (path == "-") return WriteStdout(bytes);
    plat::NewFileHandle file =
        plat::CreateNewFile(path.c_str(), replace ? plat::NewFileMode::Replace : plat::NewFileMode::NeverReplace);
    if (!file) {
        // A failure: shown also with --quiet, and the run's message.
        console::fail(plat::LastError() == plat::kErrorFileExists ? ExistsText(path, "Nothing was written.")
                                                                  : "cannot create " + path + ": " + Reason() + ".");
        return false;
    }
    plat::WriteNewFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!plat::CloseNewFile(file)) {
        console::fail("cannot write " + path + ": " + Reason() + ". Nothing was written.");
        return false;
    }
    return true;
}

}  // namespace cli
