// platform/hid.h, forwarded to the chosen backend.
#include "cli/hid_switch.h"

#include "platform/hid.h"
#include "simulator/sim_hid.h"
#ifdef VZ_CLI_HIDAPI
#include "platform/hidapi/hidapi_hid.h"
#endif

namespace cli {

namespace {

// Holds one pointer per platform/hid.h call, each typed from the simulator's declaration, so a
// backend whose signatures differ fails to compile where VZ_HID_CALLS builds its table.
struct HidCalls {
    decltype(&sim::hid::LoadHidLibrary) LoadHidLibrary;
    decltype(&sim::hid::FindLibraryEntry) FindLibraryEntry;
    decltype(&sim::hid::FreeHidLibrary) FreeHidLibrary;
    decltype(&sim::hid::OpenDeviceSet) OpenDeviceSet;
    decltype(&sim::hid::EnumDeviceInterface) EnumDeviceInterface;
    decltype(&sim::hid::GetDeviceInterfacePath) GetDeviceInterfacePath;
    decltype(&sim::hid::CloseDeviceSet) CloseDeviceSet;
    decltype(&sim::hid::OpenDevicePath) OpenDevicePath;
    decltype(&sim::hid::CloseDevice) CloseDevice;
    decltype(&sim::hid::StartWrite) StartWrite;
    decltype(&sim::hid::StartRead) StartRead;
    decltype(&sim::hid::GetIoResult) GetIoResult;
    decltype(&sim::hid::CancelIo) CancelIo;
};

// Builds a HidCalls from the same-named functions of a namespace. Because this is aggregate
// initialization, the names must stay in the order of HidCalls' fields.
#define VZ_HID_CALLS(ns)                                                                                          \
    HidCalls {                                                                                                    \
        ns::LoadHidLibrary, ns::FindLibraryEntry, ns::FreeHidLibrary, ns::OpenDeviceSet, ns::EnumDeviceInterface, \
            ns::GetDeviceInterfacePath, ns::CloseDeviceSet, ns::OpenDevicePath, ns::CloseDevice, ns::StartWrite,  \
            ns::StartRead, ns::GetIoResult, ns::CancelIo                                                          \
    }

// The simulated table exists in every build, so a build without VZ_CLI_HIDAPI still reaches the
// simulated VUZUZOD.
const HidCalls kSimulated = VZ_HID_CALLS(sim::hid);
#ifdef VZ_CLI_HIDAPI
// The table for real devices exists only when the build defines VZ_CLI_HIDAPI.
const HidCalls kReal = VZ_HID_CALLS(vz_hidapi::hid);
#endif

// Set on the main thread before any HID call, read by every thread after.
const HidCalls* g_calls = &kSimulated;

}  // namespace

// Decided at compile time by whether VZ_CLI_HIDAPI, and with it kReal, is present.
bool HaveRealDevices() {
#ifdef VZ_CLI_HIDAPI
    return true;
#else
    return false;
#endif
}

// Only swaps the table that g_calls points to; nothing is loaded or opened here.
void UseHidBackend(HidBackend backend) {
#ifdef VZ_CLI_HIDAPI
    // Any value other than Real selects the simulator.
    g_calls = backend == HidBackend::Real ? &kReal : &kSimulated;
#else
    (void)backend;
    // Without real-device support every choice, Real included, leaves the simulator selected.
    g_calls = &kSimulated;
#endif
}

}  // namespace cli

namespace plat {

using cli::g_calls;

// Each plat function below reads g_calls at the moment of the call and forwards its arguments and
// result unchanged. Which backend answers therefore depends only on the last UseHidBackend before
// that call.
LibraryHandle LoadHidLibrary(const char* name) { return g_calls->LoadHidLibrary(name); }
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    return g_calls->FindLibraryEntry(library, name);
}
void FreeHidLibrary(LibraryHandle library) { g_calls->FreeHidLibrary(library); }

// Device-set handles come from the chosen backend and are passed back to it as they are; this
// layer keeps no state of its own.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) { return g_calls->OpenDeviceSet(interfaceClass); }
bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    return g_calls->EnumDeviceInterface(set, interfaceClass, index);
}
// The size query and its buffer rules (pathSize, requiredSize) belong to the chosen backend;
// nothing is checked or added here.
bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return g_calls->GetDeviceInterfacePath(set, index, path, pathSize, requiredSize);
}
void CloseDeviceSet(DeviceSetHandle set) { g_calls->CloseDeviceSet(set); }

// Device handles, like set handles, pass through untouched.
FileHandle OpenDevicePath(const char* path) { return g_calls->OpenDevicePath(path); }
void CloseDevice(FileHandle device) { g_calls->CloseDevice(device); }

// Write, read, result and cancel are forwarded the same way, with the IoRecord handed straight to
// the backend.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return g_calls->StartWrite(device, buffer, length, transferred, io);
}
bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return g_calls->StartRead(device, buffer, length, transferred, io);
}
bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    return g_calls->GetIoResult(device, io, transferred, wait);
}
bool CancelIo(FileHandle device) { return g_calls->CancelIo(device); }

}  // namespace plat
