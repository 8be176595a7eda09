// vuzuzod-toolbox-sim.exe: the real Win32 dialog against the simulated
// VUZUZOD, for demonstrations and tests without a device. The device is
// plugged in user data mode and holds a few user points; F5 re-plugs it.
#include <windows.h>

#include <memory>

#include "app/start_up.h"
#include "platform/hid.h"
#include "platform/translation.h"
#include "platform/win32/system_dlls.h"
#include "simulator/bus/demo_device.h"
#include "simulator/bus/sim_hid.h"

namespace {

std::shared_ptr<sim::Vuzuzod> g_device;

void CALLBACK PlugAgain(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    sim::PlugDemoDeviceAgain(g_device);
}

// The key belongs to the program, not to a control of the dialog: a hook on
// this thread's keyboard input sees it in any of the program's windows.
LRESULT CALLBACK ReplugKeyHook(int code, WPARAM key, LPARAM flags) {
    const bool pressed = (flags & (1u << 31)) == 0 && (flags & (1u << 30)) == 0;  // down, not repeated
    if (code == HC_ACTION && key == VK_F5 && pressed) {
        sim::UnplugDemoDevice();
        // The dialog's message loop runs the timer.
        ::SetTimer(nullptr, 0, sim::kReplugPauseMs, PlugAgain);
    }
    return ::CallNextHookEx(nullptr, code, key, flags);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    vz_win32::LoadDllsFromSystemFolderOnly();
    plat::SelectLanguage(nullptr);
    plat::UseHidBackend(sim::kSimulatedHid);
    g_device = sim::PlugDemoDevice();
    HHOOK hook = ::SetWindowsHookExA(WH_KEYBOARD, ReplugKeyHook, nullptr, ::GetCurrentThreadId());
    int code = vz::WinMain(reinterpret_cast<plat::InstanceHandle>(instance), vz::kSimulatedToolboxProgram);
    if (hook) ::UnhookWindowsHookEx(hook);
    g_device.reset();
    return code;
}
