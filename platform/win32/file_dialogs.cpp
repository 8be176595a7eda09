#include "platform/win32/file_dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "platform/ui.h"

namespace win32ui {

std::uint16_t ExtensionOffset(const char* path, std::uint16_t dialogOffset) {
    if (dialogOffset != 0) return dialogOffset;
    return static_cast<std::uint16_t>(std::strlen(path));
}

namespace {

bool RunFileDialog(plat::FileDialogRequest* request, bool save) {
    if (!request || !request->path || request->pathSize == 0) return false;
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = reinterpret_cast<HWND>(request->owner);
    dialog.lpstrFilter = request->filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = request->path;
    dialog.nMaxFile = request->pathSize;
    dialog.lpstrFileTitle = request->fileTitle;
    dialog.nMaxFileTitle = request->fileTitle ? request->fileTitleSize : 0;
    dialog.lpstrDefExt = request->defaultExtension;
    // The program never depends on the current folder; the dialog must not move it.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!save) dialog.Flags |= OFN_FILEMUSTEXIST;

    if (!(save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog))) {
        // Cancelled, unless the dialog says otherwise.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            MessageBoxA(dialog.hwndOwner, "The path of the chosen file is too long.", "Error",
                        MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    request->extensionOffset = ExtensionOffset(request->path, dialog.nFileExtension);
    return true;
}

}  // namespace

}  // namespace win32ui

namespace plat {

bool ShowOpenFileDialog(FileDialogRequest* request) { return win32ui::RunFileDialog(request, false); }
bool ShowSaveFileDialog(FileDialogRequest* request) { return win32ui::RunFileDialog(request, true); }

}  // namespace plat
