// Lets a test see and steer how a saved file is put in place: each way can
// be made to look refused, as a file system that does not do it refuses it,
// and a test can act between reserving the name and renaming onto it.
#pragma once

namespace plat {

// The ways CloseNewFile puts a finished file in place, in the order tried.
enum class Placing {
    None,              // nothing kept yet
    Link,              // a second name for the temporary file
    RenameNoReplace,   // a rename that the kernel refuses over a file
    ReserveAndRename,  // the name made new and empty, then renamed onto
};

// The ways to treat as refused by every file system, as a mask of
// 1 << Placing; 0 tries them all again.
void SetRefusedPlacings(unsigned mask);
// How the last file that CloseNewFile kept was put in place.
Placing LastPlacing();

// Called with the target's path once its name is reserved and before the
// rename; null for none.
using ReservedHook = void (*)(const char* path);
void SetReservedHook(ReservedHook hook);

}  // namespace plat
