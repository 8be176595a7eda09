// The calls of platform/hid.h on the simulated bus, under a name of their
// own. sim_hid_plat.cpp binds plat:: to them for programs that use only the
// simulated device; a program that chooses its device backend at run time
// forwards to them itself.
#pragma once

#include <cstdint>

#include "platform/hid.h"

namespace sim::hid {

plat::LibraryHandle LoadHidLibrary(const char* name);
plat::LibraryEntry FindLibraryEntry(plat::LibraryHandle library, const char* name);
void FreeHidLibrary(plat::LibraryHandle library);

plat::DeviceSetHandle OpenDeviceSet(const plat::InterfaceClass* interfaceClass);
bool EnumDeviceInterface(plat::DeviceSetHandle set, const plat::InterfaceClass* interfaceClass, std::uint32_t index);
bool GetDeviceInterfacePath(plat::DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize);
void CloseDeviceSet(plat::DeviceSetHandle set);

plat::FileHandle OpenDevicePath(const char* path);
void CloseDevice(plat::FileHandle device);

bool StartWrite(plat::FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                plat::IoRecord* io);
bool StartRead(plat::FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred,
               plat::IoRecord* io);
bool GetIoResult(plat::FileHandle device, plat::IoRecord* io, std::uint32_t* transferred, bool wait);
bool CancelIo(plat::FileHandle device);

}  // namespace sim::hid
