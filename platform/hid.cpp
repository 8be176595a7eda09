// The HID calls of the system, carried out by the backend the program chose.
#include "platform/hid.h"

namespace plat {

namespace {

// Before a backend is chosen there are no devices and no library.
const HidBackend kNoBackend{
    [](const char*) -> LibraryHandle { return nullptr; },
    [](LibraryHandle, const char*) -> LibraryEntry { return nullptr; },
    [](LibraryHandle) {},
    [](const InterfaceClass*) { return kInvalidDeviceSet; },
    [](DeviceSetHandle, const InterfaceClass*, std::uint32_t) { return false; },
    [](DeviceSetHandle, std::uint32_t, char*, std::uint32_t, std::uint32_t*) { return false; },
    [](DeviceSetHandle) {},
    [](const char*) { return kInvalidFile; },
    [](FileHandle) {},
    [](FileHandle, const void*, std::uint32_t, std::uint32_t*, IoRecord*) { return false; },
    [](FileHandle, void*, std::uint32_t, std::uint32_t*, IoRecord*) { return false; },
    [](FileHandle, IoRecord*, std::uint32_t*, bool) { return false; },
    [](FileHandle) { return false; },
    [](FileHandle, IoRecord*, std::uint32_t) { return false; },
    [](const char*, DeviceJobLockHandle* lock, char* refusal, std::uint32_t refusalSize) {
        *lock = nullptr;
        // With no backend there is no reason to give, yet a caller that prints the refusal still
        // gets a terminated string whenever the buffer has room for one byte.
        if (refusal && refusalSize) refusal[0] = '\0';
        // The lock was set to null above, so a caller that later releases it passes null to the
        // release entry.
        return JobLockResult::Unavailable;
    },
    [](DeviceJobLockHandle) {},
    [](std::uint16_t, std::uint16_t, UsbDeviceVisitor, void*) { return false; },
};

// Every HID call below goes through this pointer; until UseHidBackend runs it points at
// kNoBackend, whose answers are null, false or the invalid handles.
const HidBackend* g_backend = &kNoBackend;

}  // namespace

// Only the address is kept, not a copy, so the backend must stay alive for as long as any HID call
// may run; a later call replaces it for every call after.
void UseHidBackend(const HidBackend& backend) { g_backend = &backend; }

// Each wrapper passes its arguments unchanged to the matching member of the chosen backend and
// returns what that member returns.
LibraryHandle LoadHidLibrary(const char* name) { return g_backend->LoadHidLibrary(name); }
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    return g_backend->FindLibraryEntry(library, name);
}
void FreeHidLibrary(LibraryHandle library) { g_backend->FreeHidLibrary(library); }

// Without a backend this is kInvalidDeviceSet, and EnumDeviceInterface then returns false at the
// first index, so a walk over the set finds no device.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) { return g_backend->OpenDeviceSet(interfaceClass); }
bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    return g_backend->EnumDeviceInterface(set, interfaceClass, index);
}
// kNoBackend returns false without writing requiredSize, so a caller cannot size a buffer from it
// after a failure.
bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    return g_backend->GetDeviceInterfacePath(set, index, path, pathSize, requiredSize);
}
void CloseDeviceSet(DeviceSetHandle set) { g_backend->CloseDeviceSet(set); }

FileHandle OpenDevicePath(const char* path) { return g_backend->OpenDevicePath(path); }
void CloseDevice(FileHandle device) { g_backend->CloseDevice(device); }

// Without a backend both transfers fail at once, leaving transferred and the IoRecord as they
// were.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return g_backend->StartWrite(device, buffer, length, transferred, io);
}
bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    return g_backend->StartRead(device, buffer, length, transferred, io);
}
bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    return g_backend->GetIoResult(device, io, transferred, wait);
}
bool CancelIo(FileHandle device) { return g_backend->CancelIo(device); }
bool WaitForIo(FileHandle device, IoRecord* io, std::uint32_t timeoutMs) {
    return g_backend->WaitForIo(device, io, timeoutMs);
}

JobLockResult TakeDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                std::uint32_t refusalSize) {
    return g_backend->TakeDeviceJobLock(devicePath, lock, refusal, refusalSize);
}
void ReleaseDeviceJobLock(DeviceJobLockHandle lock) { g_backend->ReleaseDeviceJobLock(lock); }

// kNoBackend never calls visit and returns false.
bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, UsbDeviceVisitor visit, void* context) {
    return g_backend->ListUsbDevices(vendorId, productId, visit, context);
}

}  // namespace plat
