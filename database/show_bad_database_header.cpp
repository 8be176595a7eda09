/*
 * Tells the user, in an error box, that the chosen file's first line is not a database header and
 * that nothing was sent.
 */
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "database/database_file.h"
#include "platform/translation.h"

namespace vz {

void ShowBadDatabaseHeader(const char* szFile) {
    ShowErrorBox(FillText(plat::Tr("The file %s is not a database file: its first line is not a database "
                                     "header.\nNothing was sent."),
                            szFile)
                     .c_str());
}

}  // namespace vz
