// The program's entry: binds the HID library, creates the shared event and
// lock, and runs the main dialog.
#pragma once

#include "platform/types.h"

namespace vz {

// Looks up the four HID entry points; false when any is missing.
bool BindHidEntries(plat::LibraryHandle hidLibrary);
// The shutdown event of the listener and the locks.
void CreateSharedObjects();

// What a program is, as its entry tells the system.
struct ProgramKind {
    // Its file name without extension; a program without one keeps no support log.
    const char* name = nullptr;
    // Bound to the simulated VUZUZOD: its window says so, lest an owner take
    // a job done on it for one done on the device.
    bool simulated = false;
};
constexpr ProgramKind kToolboxProgram{"vuzuzod-toolbox", false};
constexpr ProgramKind kSimulatedToolboxProgram{"vuzuzod-toolbox-sim", true};

// The backends' own program entry calls this with the program's module.
// The exit code is 0 on every path.
int WinMain(plat::InstanceHandle instance, const ProgramKind& program = ProgramKind{});

}  // namespace vz
