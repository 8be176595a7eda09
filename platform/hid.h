// HID devices: the HID library loaded at run time with its entry points,
// enumeration of device interfaces, opening a device path, and overlapped
// report I/O with waits for completion and cancel.
//
// Each device backend (platform/win32, platform/hidapi, the simulated
// VUZUZOD) fills one HidBackend table. The program's entry chooses one with
// UseHidBackend before the HID library is loaded; the calls below go to it.
#pragma once

#include <cstdint>

#include "platform/types.h"

#if defined(_WIN32) && !defined(_WIN64)
#define PLAT_HIDCALL __stdcall
#else
#define PLAT_HIDCALL
#endif

namespace plat {

struct InterfaceClass {
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::uint8_t data4[8];
};

struct HidAttributes {
    std::uint32_t size;  // set by the caller to sizeof(HidAttributes) before the call
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t versionNumber;
};

// The four entry points of the HID library, looked up by name.
using HidGetHidGuidFn = void(PLAT_HIDCALL*)(InterfaceClass* hidClass);
using HidGetAttributesFn = std::uint8_t(PLAT_HIDCALL*)(FileHandle device, HidAttributes* attributes);
using HidSetFeatureFn = std::uint8_t(PLAT_HIDCALL*)(FileHandle device, void* report, std::uint32_t length);
using HidGetFeatureFn = std::uint8_t(PLAT_HIDCALL*)(FileHandle device, void* report, std::uint32_t length);

// Null when the library cannot be loaded.
LibraryHandle LoadHidLibrary(const char* name);
// An entry point as the library gives it; cast to its real type before use.
using LibraryEntry = void (*)();
// Null when the library has no such entry point.
LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name);
void FreeHidLibrary(LibraryHandle library);

// The present device interfaces of one class; kInvalidDeviceSet on failure.
DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass);
// False when there is no interface with that index.
bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index);
// Copies the interface's path with its terminating zero into path. The size
// it needs, terminator included, goes to requiredSize; when pathSize is too
// small nothing is copied and the result is false.
bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize);
void CloseDeviceSet(DeviceSetHandle set);

// Opens a device path for overlapped reading and writing, shared with other
// openers. kInvalidFile on failure, with LastError() telling why.
FileHandle OpenDevicePath(const char* path);
void CloseDevice(FileHandle device);

// One overlapped operation. The caller clears it to zero before the first
// use; the backend keeps its own bookkeeping in the opaque part. An operation
// whose event is set signals it when it completes.
struct IoRecord {
    alignas(8) unsigned char opaque[48];
    EventHandle event;
};

// Start an overlapped write or read. True when it finished at once; false
// with LastError() == kErrorIoPending while it runs, any other error when
// it failed at once. The buffer and the record stay in use until the
// operation has completed or been cancelled and collected.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io);
bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io);
// The outcome of a started operation: true when it finished successfully.
// Without wait, false also while it still runs (LastError() == kErrorIoPending).
// With wait, returns only once the operation has finished, failed or been cancelled.
bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait);
// Waits up to timeoutMs (kInfinite: for ever) for a started operation to
// finish. True once it has finished, whatever its outcome, which
// GetIoResult then gives without waiting; false when the time ran out
// first, or at once for a handle or record that is not in use. The wait
// ends when the operation completes, not at the next tick of a timer.
bool WaitForIo(FileHandle device, IoRecord* io, std::uint32_t timeoutMs);
// Cancels the operations that the calling thread started on this handle.
bool CancelIo(FileHandle device);

// One job at a time on a device, across every program on this computer:
// reports of two programs' jobs would interleave, and the device would take
// one's data as the other's. The lock belongs to the device's path and is
// held until released or its holder ends. No other user of this computer
// may hold it or spoil it unless that user may use the device too.
struct DeviceJobLock;
using DeviceJobLockHandle = DeviceJobLock*;
enum class JobLockResult {
    Taken,        // *lock holds it
    Busy,         // another job holds it
    Refused,      // a lock is there that this program may not take: another
                  // job may hold it, so this one must not run; refusal says
                  // which lock and why
    Unavailable,  // the device is not there to be locked (LastError() tells
                  // why): no program can run a job on it
};
// On Refused, refusal gets the lock's name and why it cannot be taken, cut
// to refusalSize bytes with its terminating zero; otherwise it is left empty.
JobLockResult TakeDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                std::uint32_t refusalSize);
// Null does nothing.
void ReleaseDeviceJobLock(DeviceJobLockHandle lock);

// A USB device with the ids asked for, as the computer's device manager
// knows it below HID: present whether or not a HID driver took it. What the
// system tells an owner who sees no VUZUZOD, and which port each one is in.
enum class UsbDeviceState {
    Ready,       // its HID interface is there and opens
    NoDriver,    // no HID interface: no driver is bound to it
    Disabled,    // switched off in the device manager
    Problem,     // the device manager holds a problem code for it
    Unopenable,  // its HID interface is there but does not open: openError says why
};
struct UsbDeviceEntry {
    std::uint16_t vendorId, productId;
    const char* port;     // where it is plugged: the port chain ("1-2.3"), or the location text; "" unknown
    const char* serial;   // its serial number string; "" when it has none
    const char* hidPath;  // what OpenDevicePath takes; "" without a HID interface
    UsbDeviceState state;
    std::uint32_t openError;    // Unopenable: the error of the open
    std::uint32_t problemCode;  // Problem: the device manager's code
    // Who may open the HID interface besides root and the seat's user: the
    // group its node is given to with read and write ("" when none), and
    // whether this program runs as a member of it.
    const char* accessGroup;
    bool inAccessGroup;
    // Access to devices is given by rules (udev): accessRule is the
    // installed rule that gives the device to users, "" when none is found.
    bool accessByRules;
    const char* accessRule;
};
using UsbDeviceVisitor = void (*)(const UsbDeviceEntry& entry, void* context);
// Calls visit for every present USB device with these ids, in the order of
// their ports; the entry's texts last until visit returns. False when the
// devices cannot be listed at all.
bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, UsbDeviceVisitor visit, void* context);

// The calls above, as one backend carries them out.
struct HidBackend {
    LibraryHandle (*LoadHidLibrary)(const char* name);
    LibraryEntry (*FindLibraryEntry)(LibraryHandle library, const char* name);
    void (*FreeHidLibrary)(LibraryHandle library);
    DeviceSetHandle (*OpenDeviceSet)(const InterfaceClass* interfaceClass);
    bool (*EnumDeviceInterface)(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index);
    bool (*GetDeviceInterfacePath)(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                                   std::uint32_t* requiredSize);
    void (*CloseDeviceSet)(DeviceSetHandle set);
    FileHandle (*OpenDevicePath)(const char* path);
    void (*CloseDevice)(FileHandle device);
    bool (*StartWrite)(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                       IoRecord* io);
    bool (*StartRead)(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred,
                      IoRecord* io);
    bool (*GetIoResult)(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait);
    bool (*CancelIo)(FileHandle device);
    bool (*WaitForIo)(FileHandle device, IoRecord* io, std::uint32_t timeoutMs);
    JobLockResult (*TakeDeviceJobLock)(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                       std::uint32_t refusalSize);
    void (*ReleaseDeviceJobLock)(DeviceJobLockHandle lock);
    bool (*ListUsbDevices)(std::uint16_t vendorId, std::uint16_t productId, UsbDeviceVisitor visit, void* context);
};

// The table of a backend that defines the calls above, under the same
// names, in its namespace ns.
#define PLAT_HID_BACKEND(ns)                                                                                  \
    ::plat::HidBackend {                                                                                      \
        ns::LoadHidLibrary, ns::FindLibraryEntry, ns::FreeHidLibrary, ns::OpenDeviceSet, ns::EnumDeviceInterface, \
            ns::GetDeviceInterfacePath, ns::CloseDeviceSet, ns::OpenDevicePath, ns::CloseDevice, ns::StartWrite,  \
            ns::StartRead, ns::GetIoResult, ns::CancelIo, ns::WaitForIo, ns::TakeDeviceJobLock,                  \
            ns::ReleaseDeviceJobLock, ns::ListUsbDevices                                                          \
    }

// Chosen once, on the main thread, before any other call of this header;
// every thread reads it after. Until then there is no HID library: loading
// it fails, and so does every other call.
void UseHidBackend(const HidBackend& backend);

}  // namespace plat
