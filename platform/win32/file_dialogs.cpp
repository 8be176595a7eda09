#include "platform/win32/file_dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/translation.h"
#include "platform/ui.h"
#include "platform/win32/box_owner.h"
#include "platform/win32/wide_text.h"
#include "resources/file_types.h"

namespace win32ui {

std::uint16_t ExtensionOffset(const char* path, std::uint16_t dialogOffset) {
    if (dialogOffset != 0) return dialogOffset;
    return static_cast<std::uint16_t>(std::strlen(path));
}

std::wstring WideFilter(const char* filter) {
    std::wstring wide;
    if (filter) {
        // Pairs of description and pattern until an empty description.
        while (*filter) {
            // The type's name in the owner's language; its patterns as they are.
            wide += win32text::WideFromUtf8(res::ShownFileType(filter, plat::TrC).c_str());
            wide += L'\0';
            filter += std::strlen(filter) + 1;
            wide += win32text::WideFromUtf8(filter);
            wide += L'\0';
            filter += std::strlen(filter) + 1;
        }
    }
    wide += L'\0';
    return wide;
}

bool FileChoiceToRequest(const wchar_t* path, const wchar_t* fileTitle, std::uint16_t dialogOffset,
                         plat::FileDialogRequest* request) {
    const std::string utf8Path = win32text::Utf8FromWide(path);
    if (!win32text::CopyUtf8(utf8Path, request->path, request->pathSize)) return false;
    if (request->fileTitle && !win32text::CopyUtf8(win32text::Utf8FromWide(fileTitle), request->fileTitle,
                                                   request->fileTitleSize))
        return false;
    // The dialog counts UTF-16 units; the system counts bytes of the UTF-8 path.
    std::uint16_t offset = 0;
    if (dialogOffset != 0 && dialogOffset <= std::wcslen(path))
        offset = static_cast<std::uint16_t>(win32text::Utf8FromWide(path, dialogOffset).size());
    request->extensionOffset = ExtensionOffset(request->path, offset);
    return true;
}

namespace {

void ShowPathTooLong(HWND owner) {
    MessageBoxW(owner, win32text::WideFromUtf8(plat::Tr("The path of the chosen file is too long.")).c_str(),
                win32text::WideFromUtf8(plat::Tr("Error")).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool RunFileDialog(plat::FileDialogRequest* request, bool save) {
    if (!request || !request->path || request->pathSize == 0) return false;
    // A UTF-8 path never has more UTF-16 units than bytes, so the dialog
    // may give as many units as the request has bytes; what does not fit
    // once converted is refused below.
    std::wstring path(request->pathSize, L'\0');
    std::wstring initial = win32text::WideFromUtf8(
        std::string(request->path, strnlen(request->path, request->pathSize)).c_str());
    if (initial.size() < path.size()) initial.copy(path.data(), initial.size());
    std::wstring fileTitle(request->fileTitle ? request->fileTitleSize : 0, L'\0');
    const std::wstring filter = WideFilter(request->filter);
    const std::wstring defaultExtension = win32text::WideFromUtf8(request->defaultExtension);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = WindowOwnerIsIn(reinterpret_cast<HWND>(request->owner));
    dialog.lpstrFilter = request->filter ? filter.c_str() : nullptr;
    dialog.nFilterIndex = request->filterIndex ? request->filterIndex : 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrFileTitle = fileTitle.empty() ? nullptr : fileTitle.data();
    dialog.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
    dialog.lpstrDefExt = request->defaultExtension ? defaultExtension.c_str() : nullptr;
    // The program never depends on the current folder; the dialog must not move it.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // A save asks before it replaces a file there; a file chosen and there is then one the user confirmed.
    dialog.Flags |= save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;

    if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) {
        // Cancelled, unless the dialog says otherwise.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) ShowPathTooLong(dialog.hwndOwner);
        return false;
    }
    if (!FileChoiceToRequest(path.c_str(), fileTitle.c_str(), dialog.nFileExtension, request)) {
        request->path[0] = '\0';
        ShowPathTooLong(dialog.hwndOwner);
        return false;
    }
    request->replaceConfirmed = save && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    request->filterIndex = dialog.nFilterIndex;
    return true;
}

}  // namespace

}  // namespace win32ui

namespace plat {

bool ShowOpenFileDialog(FileDialogRequest* request) { return win32ui::RunFileDialog(request, false); }
bool ShowSaveFileDialog(FileDialogRequest* request) { return win32ui::RunFileDialog(request, true); }

}  // namespace plat
