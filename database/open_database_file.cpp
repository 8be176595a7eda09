/*
 * Opens the database file as text; on failure it shows the path and system error itself, so
 * callers only check for null.
 */
#include "database/database_file.h"

#include "core/show_error_box.h"
#include "core/text_file.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace vz {

TextFile OpenDatabaseFile(const char* szFile) {
    TextFile file = OpenTextFile(szFile);
    if (!file) ShowFileErrorBox(plat::Tr("Error Opening Database File"), szFile, plat::LastError());
    return file;
}

}  // namespace vz
