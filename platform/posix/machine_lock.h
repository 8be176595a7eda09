// Where the machine-wide locks of platform/kernel.h live on this system.
#pragma once

#include <string>

namespace plat {

// The folder of the lock files: /run/lock where it can be written, else the
// temporary folder. Tests point it at a folder of their own.
std::string MachineLockFolder();
void SetMachineLockFolder(std::string folder);
// The lock file of a lock name, in that folder.
std::string MachineLockFile(const char* name);

}  // namespace plat
