// The USB devices below HID, through SetupAPI and the configuration
// manager: a device with the ids asked for, its location and serial
// number, whether the device manager holds a problem for it (switched off,
// no driver, any other code), and its HID interface if it has one.
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"

namespace {

// The interface class of every HID collection.
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The configuration manager calls come from setupapi.dll, which exports
// them too: cfgmgr32.dll is not one of the DLLs Windows always takes from
// its own folder.
// The device manager's codes that the advice names apart from the rest.
constexpr ULONG kProblemDisabled = 22;
constexpr ULONG kProblemFailedInstall = 28;
constexpr ULONG kProblemNotConfigured = 1;

struct Found {
    DEVINST instance = 0;
    std::string port, serial, hidPath;
    plat::UsbDeviceState state = plat::UsbDeviceState::NoDriver;
    std::uint32_t openError = 0, problem = 0;
};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    char text[512] = "";
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyA(set, &data, property, &type, reinterpret_cast<BYTE*>(text),
                                            sizeof text - 1, nullptr))
        return "";
    text[sizeof text - 1] = '\0';
    return text;
}

std::string InstanceId(DEVINST instance) {
    char id[MAX_DEVICE_ID_LEN + 1] = "";
    return ::CM_Get_Device_IDA(instance, id, sizeof id, 0) == CR_SUCCESS ? id : "";
}

// "USB\VID_0483&PID_0000\SERIAL": the last part is the device's serial
// number, unless Windows made one up (it then holds '&').
std::string SerialOf(const std::string& id) {
    const std::size_t slash = id.rfind('\\');
    if (slash == std::string::npos) return "";
    const std::string last = id.substr(slash + 1);
    return last.find('&') == std::string::npos ? last : "";
}

bool IsBelow(DEVINST child, DEVINST ancestor) {
    for (int depth = 0; depth < 8; ++depth) {
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, child, 0) != CR_SUCCESS) return false;
        if (parent == ancestor) return true;
        child = parent;
    }
    return false;
}

// The path of the first HID interface under the device, "" when none.
std::string HidPathUnder(DEVINST usb) {
    std::string found;
    HDEVINFO set = ::SetupDiGetClassDevsA(&kHidInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return found;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; found.empty() && ::SetupDiEnumDeviceInterfaces(set, nullptr, &kHidInterfaceClass, index, &data);
         ++index) {
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, &device)) continue;
        if (device.DevInst == usb || IsBelow(device.DevInst, usb))
            found.assign(detail->DevicePath, strnlen(detail->DevicePath, size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

void LookAtState(Found& device) {
    ULONG status = 0, problem = 0;
    if (::CM_Get_DevNode_Status(&status, &problem, device.instance, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM)) {
        device.problem = problem;
        device.state = problem == kProblemDisabled ? plat::UsbDeviceState::Disabled
                       : problem == kProblemFailedInstall || problem == kProblemNotConfigured
                           ? plat::UsbDeviceState::NoDriver
                           : plat::UsbDeviceState::Problem;
        return;
    }
    device.hidPath = HidPathUnder(device.instance);
    if (device.hidPath.empty()) return;  // no HID driver took it
    HANDLE handle = ::CreateFileA(device.hidPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                                  nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        device.state = plat::UsbDeviceState::Unopenable;
        device.openError = ::GetLastError();
        return;
    }
    ::CloseHandle(handle);
    device.state = plat::UsbDeviceState::Ready;
}

}  // namespace

namespace vz_win32::hid {

bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, plat::UsbDeviceVisitor visit, void* context) {
    HDEVINFO set = ::SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return false;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "USB\\VID_%04X&PID_%04X", vendorId, productId);
    std::vector<Found> found;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &data); ++index) {
        const std::string id = InstanceId(data.DevInst);
        // The device itself, not one of its interfaces ("...&MI_00").
        if (_strnicmp(id.c_str(), wanted, std::strlen(wanted)) != 0 || id.size() <= std::strlen(wanted) ||
            id[std::strlen(wanted)] != '\\')
            continue;
        Found device;
        device.instance = data.DevInst;
        device.port = Property(set, data, SPDRP_LOCATION_INFORMATION);
        device.serial = SerialOf(id);
        LookAtState(device);
        found.push_back(std::move(device));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    for (const Found& d : found) {
        plat::UsbDeviceEntry entry{vendorId, productId, d.port.c_str(), d.serial.c_str(), d.hidPath.c_str(), d.state,
                                   d.openError, d.problem, "", false, false, ""};
        visit(entry, context);
    }
    return true;
}

}  // namespace vz_win32::hid
