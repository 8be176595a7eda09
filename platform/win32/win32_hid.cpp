// HID devices on Windows: HID.DLL loaded at run time, SetupAPI enumeration
// of device interfaces, and overlapped reads and writes on the device file.
// A device handle is the file handle itself, so the seam's invalid value
// (all bits set) is INVALID_HANDLE_VALUE.
#include <windows.h>
#include <setupapi.h>
#include <hidsdi.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "platform/win32/win32_hid.h"

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/kernel.h"
#include "platform/win32/system_dlls.h"

namespace {

static_assert(sizeof(plat::InterfaceClass) == sizeof(GUID) && offsetof(plat::InterfaceClass, data4) == offsetof(GUID, Data4));
static_assert(sizeof(OVERLAPPED) <= sizeof(plat::IoRecord::opaque) && alignof(OVERLAPPED) <= 8);
static_assert(plat::kErrorIoPending == ERROR_IO_PENDING && plat::kErrorOperationAborted == ERROR_OPERATION_ABORTED);
static_assert(plat::kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
              plat::kErrorDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);

HANDLE ToHandle(plat::FileHandle device) { return reinterpret_cast<HANDLE>(device); }

OVERLAPPED* OverlappedOf(plat::IoRecord* io) { return reinterpret_cast<OVERLAPPED*>(io->opaque); }

// The real entry points as HID.DLL exports them.
using RealGetHidGuid = void(WINAPI*)(GUID*);
using RealGetAttributes = BOOLEAN(WINAPI*)(HANDLE, HIDD_ATTRIBUTES*);
using RealFeature = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);

// The system calls the entries with the seam's types; these adapters carry
// each call to the library's own function, found by FindLibraryEntry.
RealGetHidGuid realGetHidGuid;
RealGetAttributes realGetAttributes;
RealFeature realSetFeature;
RealFeature realGetFeature;

void PLAT_HIDCALL GetHidGuid(plat::InterfaceClass* hidClass) {
    GUID guid{};
    realGetHidGuid(&guid);
    std::memcpy(hidClass, &guid, sizeof guid);
}

std::uint8_t PLAT_HIDCALL GetAttributes(plat::FileHandle device, plat::HidAttributes* attributes) {
    HIDD_ATTRIBUTES real{};
    real.Size = sizeof real;
    if (!realGetAttributes(ToHandle(device), &real)) return 0;
    attributes->vendorId = real.VendorID;
    attributes->productId = real.ProductID;
    attributes->versionNumber = real.VersionNumber;
    return 1;
}

std::uint8_t PLAT_HIDCALL SetFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    return realSetFeature(ToHandle(device), report, length) ? 1 : 0;
}

std::uint8_t PLAT_HIDCALL GetFeature(plat::FileHandle device, void* report, std::uint32_t length) {
    return realGetFeature(ToHandle(device), report, length) ? 1 : 0;
}

template <typename Real>
Real Lookup(HMODULE library, const char* name) {
    return reinterpret_cast<Real>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace

// One enumeration: the SetupAPI set and the class it was made for, so that
// an interface's path can be found again by its index.
struct plat::DeviceSet {
    HDEVINFO info;
    GUID interfaceClass;
};

namespace vz_win32::hid {

using namespace plat;

// Only the system's own: a HID.DLL beside the program would get every report.
LibraryHandle LoadHidLibrary(const char* name) { return reinterpret_cast<LibraryHandle>(LoadSystemDll(name)); }

LibraryEntry FindLibraryEntry(LibraryHandle library, const char* name) {
    auto module = reinterpret_cast<HMODULE>(library);
    if (!module || !name) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (std::strcmp(name, "HidD_GetHidGuid") == 0) {
        realGetHidGuid = Lookup<RealGetHidGuid>(module, name);
        return realGetHidGuid ? reinterpret_cast<LibraryEntry>(static_cast<HidGetHidGuidFn>(GetHidGuid)) : nullptr;
    }
    if (std::strcmp(name, "HidD_GetAttributes") == 0) {
        realGetAttributes = Lookup<RealGetAttributes>(module, name);
        return realGetAttributes ? reinterpret_cast<LibraryEntry>(static_cast<HidGetAttributesFn>(GetAttributes))
                                 : nullptr;
    }
    if (std::strcmp(name, "HidD_SetFeature") == 0) {
        realSetFeature = Lookup<RealFeature>(module, name);
        return realSetFeature ? reinterpret_cast<LibraryEntry>(static_cast<HidSetFeatureFn>(SetFeature)) : nullptr;
    }
    if (std::strcmp(name, "HidD_GetFeature") == 0) {
        realGetFeature = Lookup<RealFeature>(module, name);
        return realGetFeature ? reinterpret_cast<LibraryEntry>(static_cast<HidGetFeatureFn>(GetFeature)) : nullptr;
    }
    // Any other entry is handed out as the library has it.
    return Lookup<LibraryEntry>(module, name);
}

void FreeHidLibrary(LibraryHandle library) {
    if (library) ::FreeLibrary(reinterpret_cast<HMODULE>(library));
}

DeviceSetHandle OpenDeviceSet(const InterfaceClass* interfaceClass) {
    if (!interfaceClass) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return kInvalidDeviceSet;
    }
    GUID guid;
    std::memcpy(&guid, interfaceClass, sizeof guid);
    HDEVINFO info = ::SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (info == INVALID_HANDLE_VALUE) return kInvalidDeviceSet;
    auto* set = new (std::nothrow) DeviceSet{info, guid};
    if (!set) {
        ::SetupDiDestroyDeviceInfoList(info);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return kInvalidDeviceSet;
    }
    return set;
}

bool EnumDeviceInterface(DeviceSetHandle set, const InterfaceClass* interfaceClass, std::uint32_t index) {
    if (!set || set == kInvalidDeviceSet || !interfaceClass) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    GUID guid;
    std::memcpy(&guid, interfaceClass, sizeof guid);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    return ::SetupDiEnumDeviceInterfaces(set->info, nullptr, &guid, index, &data) != 0;
}

bool GetDeviceInterfacePath(DeviceSetHandle set, std::uint32_t index, char* path, std::uint32_t pathSize,
                            std::uint32_t* requiredSize) {
    if (!set || set == kInvalidDeviceSet) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!::SetupDiEnumDeviceInterfaces(set->info, nullptr, &set->interfaceClass, index, &data)) return false;

    DWORD detailSize = 0;
    ::SetupDiGetDeviceInterfaceDetailA(set->info, &data, nullptr, 0, &detailSize, nullptr);
    if (detailSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return false;
    // The detail record's fixed part is as large as this platform lays it
    // out (8 bytes on 64-bit Windows), whatever the path behind it.
    std::vector<DWORD> storage((detailSize + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!::SetupDiGetDeviceInterfaceDetailA(set->info, &data, detail, detailSize, nullptr, nullptr)) return false;

    const char* found = detail->DevicePath;
    std::size_t maxLength = detailSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    auto needed = static_cast<std::uint32_t>(strnlen(found, maxLength) + 1);
    if (requiredSize) *requiredSize = needed;
    if (!path || pathSize < needed) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(path, found, needed - 1);
    path[needed - 1] = '\0';
    return true;
}

void CloseDeviceSet(DeviceSetHandle set) {
    if (!set || set == kInvalidDeviceSet) return;
    ::SetupDiDestroyDeviceInfoList(set->info);
    delete set;
}

FileHandle OpenDevicePath(const char* path) {
    HANDLE device = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return reinterpret_cast<FileHandle>(device);
}

void CloseDevice(FileHandle device) {
    if (device != kInvalidFile) ::CloseHandle(ToHandle(device));
}

// The record's event becomes the operation's: Windows resets it when the
// operation starts and sets it when it completes.
bool StartWrite(FileHandle device, const void* buffer, std::uint32_t length, std::uint32_t* transferred,
                IoRecord* io) {
    OVERLAPPED* ov = OverlappedOf(io);
    ov->hEvent = reinterpret_cast<HANDLE>(io->event);
    DWORD count = 0;
    bool done = ::WriteFile(ToHandle(device), buffer, length, &count, ov) != 0;
    if (done && transferred) *transferred = count;
    return done;
}

bool StartRead(FileHandle device, void* buffer, std::uint32_t length, std::uint32_t* transferred, IoRecord* io) {
    OVERLAPPED* ov = OverlappedOf(io);
    ov->hEvent = reinterpret_cast<HANDLE>(io->event);
    DWORD count = 0;
    bool done = ::ReadFile(ToHandle(device), buffer, length, &count, ov) != 0;
    if (done && transferred) *transferred = count;
    return done;
}

bool GetIoResult(FileHandle device, IoRecord* io, std::uint32_t* transferred, bool wait) {
    DWORD count = 0;
    bool done = ::GetOverlappedResult(ToHandle(device), OverlappedOf(io), &count, wait) != 0;
    if (done) {
        if (transferred) *transferred = count;
    } else if (::GetLastError() == ERROR_IO_INCOMPLETE) {
        // The seam tells "still running" the same way for a start and a query.
        ::SetLastError(ERROR_IO_PENDING);
    }
    return done;
}

// The record's event is set by Windows when the operation completes; an
// operation started without one signals the device handle instead.
bool WaitForIo(FileHandle device, IoRecord* io, std::uint32_t timeoutMs) {
    if (!io) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    HANDLE signalled = io->event ? reinterpret_cast<HANDLE>(io->event) : ToHandle(device);
    static_assert(plat::kInfinite == INFINITE);
    return ::WaitForSingleObject(signalled, timeoutMs) == WAIT_OBJECT_0;
}

bool CancelIo(FileHandle device) { return ::CancelIo(ToHandle(device)) != 0; }

JobLockResult TakeDeviceJobLock(const char* devicePath, DeviceJobLockHandle* lock, char* refusal,
                                std::uint32_t refusalSize) {
    return TakeMachineDeviceJobLock(devicePath, lock, refusal, refusalSize);
}
void ReleaseDeviceJobLock(DeviceJobLockHandle lock) { ReleaseMachineDeviceJobLock(lock); }

// usb_devices.cpp
bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, UsbDeviceVisitor visit, void* context);

}  // namespace vz_win32::hid

const plat::HidBackend vz_win32::kWin32Hid = PLAT_HID_BACKEND(vz_win32::hid);
