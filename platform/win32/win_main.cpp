// vuzuzod-toolbox.exe: the dialog on Win32, the VUZUZOD through HID.DLL.
#include <windows.h>

#include "app/start_up.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return vz::WinMain(reinterpret_cast<plat::InstanceHandle>(instance));
}
