#include <string>

#include "core/show_error_box.h"
#include "database/database_file.h"

namespace vz {

void ShowBadDatabaseHeader(const char* szFile) {
    std::string text = std::string("The file ") + szFile +
                       " is not a database file: its first line is not a database header.\nNothing was sent.";
    ShowErrorBox(text.c_str());
}

}  // namespace vz
