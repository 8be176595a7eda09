// The program's entry: binds the HID library, creates the shared event and
// lock, and runs the main dialog.
#pragma once

#include "platform/types.h"

namespace vz {

// Looks up the four HID entry points; false when any is missing.
bool BindHidEntries(plat::LibraryHandle hidLibrary);
// The shutdown event of the listener and the locks.
void CreateSharedObjects();

// The backends' own program entry calls this with the program's module.
// The exit code is 0 on every path.
int WinMain(plat::InstanceHandle instance);

}  // namespace vz
