// platform/hid.h for programs whose only device is the simulated one.
#include "platform/hid.h"
#include "simulator/sim_hid.h"

namespace plat {

// Each plat:: call in this file passes its arguments unchanged to the sim::hid call of the same
// name and returns that call's result, so a program linking this file reaches only the simulated
// bus; nothing is kept here between calls.
LibraryHandle LoadHidLibrary(const char* name) { return sim::hid::LoadHidLibrary(name); }
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    return sim::hid::FindLibraryEntry(library, name);
}
void FreeHidLibrary(LibraryHandle library) { sim::hid::FreeHidLibrary(library); }

// The set handle, interface class and index go through untouched, so the way an index enumerates
// devices and how path, pathSize and requiredSize are filled are decided entirely by sim::hid.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) { return sim::hid::OpenDeviceSet(interfaceClass); }
bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    return sim::hid::EnumDeviceInterface(set, interfaceClass, index);
}
bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return sim::hid::GetDeviceInterfacePath(set, index, path, pathSize, requiredSize);
}
void CloseDeviceSet(DeviceSetHandle set) { sim::hid::CloseDeviceSet(set); }

FileHandle OpenDevicePath(const char* path) { return sim::hid::OpenDevicePath(path); }
void CloseDevice(FileHandle device) { sim::hid::CloseDevice(device); }

// The IoRecord and transferred pointers are handed on as given: an operation that does not finish
// at once must be completed with GetIoResult, or stopped with CancelIo, on the same handle and
// record.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return sim::hid::StartWrite(device, buffer, length, transferred, io);
}
bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return sim::hid::StartRead(device, buffer, length, transferred, io);
}
bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    return sim::hid::GetIoResult(device, io, transferred, wait);
}
bool CancelIo(FileHandle device) { return sim::hid::CancelIo(device); }

}  // namespace plat
