/*
 * Finds the VUZUZODs on the HID bus and picks the one a command works on. ListAttachedDevices
 * loads the HID library and walks every HID interface. It keeps those whose vendor and product ids
 * match and, for nodes that fail to open, those the caller's check or the list of seen USB devices
 * claims, then adds port and serial from that list. ChooseDevice matches the --device text against
 * the result by path, port and shown number in turn, and prints the refusal and sets its exit code
 * when none fits.
 */
#include "cli/attached_devices.h"

#include "cli/exit_codes.h"
#include "device/device_link.h"
#include "device/link_advice.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace cli {

namespace {

// Asks first for the size the path needs, then for the path itself; returns empty when the size is
// zero or the second call fails, and cuts at the first NUL so no terminator stays in the string.
std::string PathAt(plat::DeviceSetHandle set, std::uint32_t index) {
    std::uint32_t required = 0;
    plat::GetDeviceInterfacePath(set, index, nullptr, 0, &required);
    std::string path(required, '\0');
    if (!required || !plat::GetDeviceInterfacePath(set, index, path.data(), required, &required)) return {};
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    return path;
}

// Where each interface is plugged, as the USB devices below HID tell it.
void AddPorts(std::vector<AttachedDevice>* devices) {
    std::vector<vz::SeenDevice> seen;
    if (!vz::ListSeenDevices(&seen)) return;
    // Matched by HID path; when several seen devices share a path, the last one's port and serial
    // stay.
    for (AttachedDevice& device : *devices)
        for (const vz::SeenDevice& s : seen)
            if (s.hidPath == device.path) {
                device.port = s.port;
                device.serial = s.serial;
            }
}

// A node that does not open is one of ours when the USB devices say so.
bool IsSeenVuzuzod(const std::string& path) {
    std::vector<vz::SeenDevice> seen;
    if (!vz::ListSeenDevices(&seen)) return false;
    for (const vz::SeenDevice& s : seen)
        if (s.hidPath == path) return true;
    return false;
}

std::string HintFor(std::uint32_t error) {
#ifdef _WIN32
    (void)error;
    return plat::Tr("cannot be opened: another program may be using it");
#else
    // Only access denied gets the udev advice; any other error is shown by its number.
    if (error == plat::kErrorAccessDenied)
        return plat::Tr("cannot be opened: permission denied. Install the udev rule (70-vuzuzod.rules, in "
                        "/usr/lib/udev/rules.d with the package) and re-plug it");
    return console::Format(plat::Tr("cannot be opened (error %lu)"), static_cast<unsigned long>(error));
#endif
}

// At most four digits, so the later std::stoul cannot overflow and the number stays within 9999.
bool IsIndex(const std::string& text) {
    return !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<AttachedDevice> ListAttachedDevices(UnopenableCheck isVuzuzod) {
    std::vector<AttachedDevice> devices;
    plat::LibraryHandle library = plat::LoadHidLibrary("HID.DLL");
    if (!library) return devices;
    auto guid = reinterpret_cast<plat::HidGetHidGuidFn>(plat::FindLibraryEntry(library, "HidD_GetHidGuid"));
    auto attributesOf =
        reinterpret_cast<plat::HidGetAttributesFn>(plat::FindLibraryEntry(library, "HidD_GetAttributes"));
    plat::InterfaceClass hidClass{};
    if (guid) guid(&hidClass);
    // Without either library entry no device set is opened and the loop does not run, but the
    // library is still freed below.
    plat::DeviceSetHandle set = guid && attributesOf ? plat::OpenDeviceSet(&hidClass) : plat::kInvalidDeviceSet;
    for (std::uint32_t index = 0; set != plat::kInvalidDeviceSet && plat::EnumDeviceInterface(set, &hidClass, index);
         ++index) {
        const std::string path = PathAt(set, index);
        if (path.empty()) continue;
        plat::FileHandle device = plat::OpenDevicePath(path.c_str());
        if (device == plat::kInvalidFile) {
            // Taken right after the failed open, before the checks below make further calls.
            const std::uint32_t error = plat::LastError();
            // The caller's check is asked first; the seen-device list is consulted only when it is
            // absent or says no.
            if ((isVuzuzod && isVuzuzod(path)) || IsSeenVuzuzod(path))
                devices.push_back({path, false, HintFor(error), "", ""});
            continue;
        }
        plat::HidAttributes attributes{};
        attributes.size = sizeof attributes;
        if (attributesOf(device, &attributes) && attributes.vendorId == vz::kVuzuzodVendorId &&
            attributes.productId == vz::kVuzuzodProductId)
            devices.push_back({path, true, "", "", ""});
        plat::CloseDevice(device);
    }
    if (set != plat::kInvalidDeviceSet) plat::CloseDeviceSet(set);
    plat::FreeHidLibrary(library);
    AddPorts(&devices);
    return devices;
}

void ShowDeviceList(const std::vector<AttachedDevice>& devices) {
    // Numbers start at 1 through ShownIndex, matching what --device N takes; an unknown port shows
    // as ?, and an unopenable device carries its hint in parentheses.
    for (std::size_t i = 0; i < devices.size(); ++i)
        // TRANSLATORS: a device in a list: its number, the USB port it is plugged in ("?": not known), its path.
        console::note(console::Format(plat::Tr("  %u  port %s  %s"), static_cast<unsigned>(ShownIndex(i)),
                                      devices[i].port.empty() ? "?" : devices[i].port.c_str(),
                                      devices[i].path.c_str()) +
                      (devices[i].openable ? "" : "  (" + devices[i].hint + ")"));
}

namespace {

// A VUZUZOD that is there but cannot be opened is no missing device: the
// user is told why and what helps, not that there is none.
std::optional<std::string> Usable(const AttachedDevice& device, int* code) {
    // An unopenable device is refused with kExitFailed and its hint, not with the no-device code.
    if (device.openable) return device.path;
    *code = kExitFailed;
    // TRANSLATORS: a path, then why the device cannot be used ("cannot be opened: permission denied...").
    console::fail(console::Format(plat::Tr("the VUZUZOD at %s %s. Nothing was done."), device.path.c_str(),
                                  device.hint.c_str()));
    return std::nullopt;
}

}  // namespace

// *code starts as kExitFailed, which the several-attached refusal keeps.
std::optional<std::string> ChooseDevice(const Options& options, const std::vector<AttachedDevice>& devices,
                                        int* code) {
    *code = kExitFailed;
    if (options.device) {
        const std::string& wanted = *options.device;
        // Matching goes by exact path, then by port:PORT, then by list number, so a path spelled
        // like a number still matches as a path. With three devices attached, --device 2 picks
        // devices[1].
        for (const AttachedDevice& device : devices)
            if (device.path == wanted) return Usable(device, code);
        if (wanted.starts_with("port:"))
            for (const AttachedDevice& device : devices)
                if (!device.port.empty() && "port:" + device.port == wanted) return Usable(device, code);
        if (IsIndex(wanted) && std::stoul(wanted) >= 1 && std::stoul(wanted) <= devices.size())
            return Usable(devices[std::stoul(wanted) - 1], code);
        // A --device that matches nothing gives kExitNoDevice, with the list shown when any device
        // is attached.
        if (devices.empty()) {
            *code = kExitNoDevice;
            console::fail(console::Format(plat::Tr("No VUZUZOD found (none at %s)."), wanted.c_str()));
            return std::nullopt;
        }
        *code = kExitNoDevice;
        console::fail(console::Format(plat::Tr("no VUZUZOD at %s. Attached:"), wanted.c_str()));
        ShowDeviceList(devices);
        return std::nullopt;
    }
    if (devices.size() == 1) return Usable(devices[0], code);
    if (devices.empty()) {
        *code = kExitNoDevice;
        console::fail(plat::Tr("No VUZUZOD found."));
        console::note(console::Format(plat::Tr(kDoctorNote), kDoctorCommand));
        return std::nullopt;
    }
    console::fail(console::Format(plat::Tr("%u VUZUZODs are attached: pick one with --device N, port:PORT or PATH, "
                                           "or run on all with --all. Nothing was done."),
                                  static_cast<unsigned>(devices.size())));
    ShowDeviceList(devices);
    return std::nullopt;
}

}  // namespace cli
