// vuzuzod-toolbox.exe: the dialog on Win32, the VUZUZOD through HID.DLL.
#include <windows.h>

#include "app/start_up.h"
#include "platform/hid.h"
#include "platform/translation.h"
#include "platform/win32/system_dlls.h"
#include "platform/win32/win32_hid.h"

// Restricts DLL loading to the system folder first, chooses the language, and sets the Win32 HID
// backend before the shared entry runs the toolbox program.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    vz_win32::LoadDllsFromSystemFolderOnly();
    plat::SelectLanguage(nullptr);
    plat::UseHidBackend(vz_win32::kWin32Hid);
    return vz::WinMain(reinterpret_cast<plat::InstanceHandle>(instance), vz::kToolboxProgram);
}
