// vuzuzod-toolbox-sim.exe: the real Win32 dialog against the simulated
// VUZUZOD, for demonstrations and tests without a device. The device is
// plugged in user data mode and holds a few user points.
#include <windows.h>

#include "app/start_up.h"
#include "platform/hid.h"
#include "simulator/demo_device.h"
#include "simulator/sim_hid.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    plat::UseHidBackend(sim::kSimulatedHid);
    sim::PlugDemoDevice();
    return vz::WinMain(reinterpret_cast<plat::InstanceHandle>(instance));
}
