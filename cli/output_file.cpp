#include "cli/output_file.h"

#include "cli/std_streams.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace cli {

namespace {

std::string Reason() {
    char reason[512];  // room for the reason in any language
    plat::DescribeFileError(plat::LastError(), reason, sizeof reason);
    return reason;
}

}  // namespace

std::string ExistsText(const std::string& path, const char* notDone) {
    // TRANSLATORS: a path, then a sentence that tells what was not done ("Nothing was written.").
    return console::Format(plat::Tr("%s exists already. %s Use --force to replace it."), path.c_str(), notDone);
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
        console::fail(plat::LastError() == plat::kErrorFileExists
                          ? ExistsText(path, plat::Tr("Nothing was written."))
                          : console::Format(plat::Tr("cannot create %s: %s."), path.c_str(), Reason().c_str()));
        return false;
    }
    plat::WriteNewFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!plat::CloseNewFile(file)) {
        console::fail(console::Format(plat::Tr("cannot write %s: %s. Nothing was written."), path.c_str(),
                                      Reason().c_str()));
        return false;
    }
    return true;
}

}  // namespace cli
