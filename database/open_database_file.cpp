#include "database/database_file.h"

#include "core/show_error_box.h"
#include "core/text_file.h"

namespace vz {

TextFile OpenDatabaseFile(const char* szFile) {
    TextFile file = OpenTextFile(szFile);
    if (!file) ShowErrorBox("Error Opening Database File");
    return file;
}

}  // namespace vz
