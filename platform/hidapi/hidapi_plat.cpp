// platform/hid.h for programs whose devices are all real ones.
#include "platform/hid.h"
#include "platform/hidapi/hidapi_hid.h"

namespace plat {

// Each plat:: call here passes its arguments and result through unchanged to the vz_hidapi::hid
// function of the same name. Any last-error code that function sets is left for the caller to
// read.
LibraryHandle LoadHidLibrary(const char* name) { return vz_hidapi::hid::LoadHidLibrary(name); }
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    return vz_hidapi::hid::FindLibraryEntry(library, name);
}
void FreeHidLibrary(LibraryHandle library) { vz_hidapi::hid::FreeHidLibrary(library); }

// The set holds only paths of devices with the VUZUZOD's vendor and product ids. It is empty for
// any interface class but the one GetHidGuid gives.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) { return vz_hidapi::hid::OpenDeviceSet(interfaceClass); }
bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    return vz_hidapi::hid::EnumDeviceInterface(set, interfaceClass, index);
}
bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return vz_hidapi::hid::GetDeviceInterfacePath(set, index, path, pathSize, requiredSize);
}
void CloseDeviceSet(DeviceSetHandle set) { vz_hidapi::hid::CloseDeviceSet(set); }

// The handle is a number from the device table, not a pointer. CloseDevice returns only after the
// handle's I/O thread has ended.
FileHandle OpenDevicePath(const char* path) { return vz_hidapi::hid::OpenDevicePath(path); }
void CloseDevice(FileHandle device) { vz_hidapi::hid::CloseDevice(device); }

// A queued start returns false with last error kErrorIoPending. The outcome is then fetched with
// GetIoResult on the same IoRecord.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return vz_hidapi::hid::StartWrite(device, buffer, length, transferred, io);
}
bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return vz_hidapi::hid::StartRead(device, buffer, length, transferred, io);
}
bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    return vz_hidapi::hid::GetIoResult(device, io, transferred, wait);
}
// Only operations started by the calling thread are cancelled. A write whose blocking call has
// begun still ends with that call's outcome.
bool CancelIo(FileHandle device) { return vz_hidapi::hid::CancelIo(device); }

}  // namespace plat
