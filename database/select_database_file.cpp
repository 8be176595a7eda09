#include <cstring>

#include "core/app_state.h"
#include "database/database_file.h"
#include "platform/ui.h"

namespace vz {

namespace {

// Files of the text form show only under "All": the MDB form is what users
// are normally given.
constexpr char kDatabaseFilter[] = "Database File (*.MDB)\0*.MDB\0All\0*.*\0";

}  // namespace

bool SelectDatabaseFile(char (&szFile)[kDatabasePathSize], char (&FileExt)[kFileExtSize]) {
    std::memset(szFile, 0, sizeof szFile);
    std::memset(FileExt, 0, sizeof FileExt);
    plat::FileDialogRequest request{};
    request.owner = g_app.hDlg;
    request.filter = kDatabaseFilter;
    request.defaultExtension = nullptr;
    request.path = szFile;
    request.pathSize = sizeof szFile;
    if (!plat::ShowOpenFileDialog(&request)) return false;
    // The dialog's area would stay blank while the job reads the file.
    plat::RepaintWindow(g_app.hDlg);
    // An offset outside the path is taken as no extension.
    if (request.extensionOffset < sizeof szFile) {
        const char* extension = szFile + request.extensionOffset;
        const char* end = szFile + sizeof szFile;
        for (int i = 0; i < kFileExtSize - 1 && extension + i < end && extension[i] != '\0'; ++i)
            FileExt[i] = extension[i];
    }
    return true;
}

}  // namespace vz
