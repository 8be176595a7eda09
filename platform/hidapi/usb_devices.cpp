// The USB devices below HID, through libudev: a device with the ids asked
// for, its port chain and serial number, its hidraw node if a HID driver
// made one, whether that node opens, and who may open it.
#include <fcntl.h>
#include <grp.h>
#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/hidapi/hidapi_backend.h"
#include "platform/kernel.h"

namespace vz_hidapi {

namespace {

// Where udev reads rules from, the package's place first.
constexpr const char* kRuleFolders[] = {"/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/etc/udev/rules.d",
                                        "/run/udev/rules.d", "/usr/local/lib/udev/rules.d"};
constexpr const char* kRuleName = "70-vuzuzod.rules";

struct FoundDevice {
    std::string port, serial, node;
    std::uint16_t vendorId = 0, productId = 0;
    plat::UsbDeviceState state = plat::UsbDeviceState::NoDriver;
    std::uint32_t openError = 0;
    std::string group;
    bool inGroup = false;
};

std::string Text(const char* value) { return value ? value : ""; }

// "1-2.10" after "1-2.9": the numbers in a port chain compare as numbers.
bool PortBefore(const std::string& a, const std::string& b) {
    std::size_t i = 0, k = 0;
    while (i < a.size() && k < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[k]))) {
            std::size_t ie = a.find_first_not_of("0123456789", i), ke = b.find_first_not_of("0123456789", k);
            if (ie == std::string::npos) ie = a.size();
            if (ke == std::string::npos) ke = b.size();
            const std::string na = a.substr(i, ie - i), nb = b.substr(k, ke - k);
            // Digit runs of equal length compare as text, which matches their numeric order; a
            // shorter run is always the smaller number.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            k = ke;
        } else {
            if (a[i] != b[k]) return a[i] < b[k];
            ++i;
            ++k;
        }
    }
    // One chain ran out: the one with fewer characters left comes first, so "1-2" precedes
    // "1-2.1", and equal chains give false, as a strict order for std::sort needs.
    return a.size() - i < b.size() - k;
}

std::uint16_t HexId(const char* value) {
    unsigned id = 0;
    // Reads at most four hex digits, so "046d" gives 0x046D; a null or unreadable value gives 0.
    return value && std::sscanf(value, "%4x", &id) == 1 ? static_cast<std::uint16_t>(id) : 0;
}

// True when gid is the effective group or one of the supplementary groups; the first getgroups
// call only asks how many there are.
bool InGroup(gid_t gid) {
    if (getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // Only the entries the second call filled are searched.
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

void LookAtNode(FoundDevice& device) {
    // Called only for a non-empty node; a device without one keeps NoDriver.
    const NodeAccess access = LookAtNodeAccess(device.node);
    device.state = access.opens ? plat::UsbDeviceState::Ready : plat::UsbDeviceState::Unopenable;
    device.openError = access.openError;
    device.group = access.group;
    device.inGroup = access.inGroup;
}

}  // namespace

// Whether the node opens for reading and writing, as the backend opens it;
// and the group that its mode lets read and write, other than root's.
NodeAccess LookAtNodeAccess(const std::string& path) {
    NodeAccess access;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        access.opens = true;
    } else {
        // Refused permission is reported as access denied; any other failure is mapped from the
        // path by OpenErrorFor.
        access.openError = errno == EACCES || errno == EPERM ? plat::kErrorAccessDenied : OpenErrorFor(path);
    }
    struct stat node {};
    // No group is reported when the node cannot be stat'ed or belongs to group 0.
    if (::stat(path.c_str(), &node) != 0 || node.st_gid == 0) return access;
    // The group counts only when its mode bits allow both reading and writing.
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return access;
    // getgrgid_r fills a caller buffer; when the lookup fails or finds no name, the number itself
    // is reported, for example "1001".
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        access.group = found->gr_name;
    else
        access.group = std::to_string(node.st_gid);
    access.inGroup = InGroup(node.st_gid);
    return access;
}

namespace {

// The hidraw node that a HID driver made for the USB device, "" when none.
std::string HidrawNodeOf(udev* context, udev_device* usb) {
    std::string node;
    udev_enumerate* children = udev_enumerate_new(context);
    if (!children) return node;
    udev_enumerate_add_match_subsystem(children, "hidraw");
    udev_enumerate_add_match_parent(children, usb);
    udev_enumerate_scan_devices(children);
    udev_list_entry* entry = nullptr;
    // Every child is released, but only the first one whose devnode is not null gives the node.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children)) {
        udev_device* hidraw = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!hidraw) continue;
        if (node.empty()) node = Text(udev_device_get_devnode(hidraw));
        udev_device_unref(hidraw);
    }
    udev_enumerate_unref(children);
    return node;
}

std::string InstalledRule() {
    // Folders are tried in listed order and the first one holding the rule wins; "" when none has
    // it.
    for (const char* folder : kRuleFolders) {
        const std::string path = std::string(folder) + "/" + kRuleName;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return "";
}

}  // namespace

}  // namespace vz_hidapi

namespace vz_hidapi::hid {

bool ListUsbDevices(std::uint16_t vendorId, std::uint16_t productId, plat::UsbDeviceVisitor visit, void* context) {
    udev* udevContext = udev_new();
    if (!udevContext) {
        plat::SetLastError(plat::kErrorGeneralFailure);
        return false;
    }
    // Zero-padded lowercase, so 0x46D becomes "046d"; eight bytes hold the four digits and the
    // terminating zero.
    char vendor[8], product[8];
    std::snprintf(vendor, sizeof vendor, "%04x", vendorId);
    std::snprintf(product, sizeof product, "%04x", productId);
    // Devices are gathered first and visited only after the udev context is released, so no udev
    // object lives during a visit.
    std::vector<FoundDevice> found;
    udev_enumerate* all = udev_enumerate_new(udevContext);
    if (all) {
        udev_enumerate_add_match_subsystem(all, "usb");
        udev_enumerate_add_match_property(all, "DEVTYPE", "usb_device");
        udev_enumerate_add_match_sysattr(all, "idVendor", vendor);
        udev_enumerate_scan_devices(all);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(all)) {
            udev_device* usb = udev_device_new_from_syspath(udevContext, udev_list_entry_get_name(entry));
            if (!usb) continue;
            FoundDevice device;
            device.vendorId = HexId(udev_device_get_sysattr_value(usb, "idVendor"));
            device.productId = HexId(udev_device_get_sysattr_value(usb, "idProduct"));
            // The product id is compared here, not matched by udev: a device
            // whose id is 0 must not stand for any product.
            if (device.vendorId == vendorId && device.productId == productId) {
                device.port = Text(udev_device_get_sysname(usb));
                device.serial = Text(udev_device_get_sysattr_value(usb, "serial"));
                device.node = HidrawNodeOf(udevContext, usb);
                if (!device.node.empty()) LookAtNode(device);
                found.push_back(std::move(device));
            }
            udev_device_unref(usb);
        }
        udev_enumerate_unref(all);
    }
    udev_unref(udevContext);
    // Only compared with null here: the enumeration itself was released above.
    if (!all) {
        plat::SetLastError(plat::kErrorGeneralFailure);
        return false;
    }
    // Sorting by port chain gives the same order on every call for the same set of plugged
    // devices.
    std::sort(found.begin(), found.end(), [](const FoundDevice& a, const FoundDevice& b) { return PortBefore(a.port, b.port); });
    const std::string rule = InstalledRule();
    for (const FoundDevice& d : found) {
        // These pointers refer to strings in found and in rule, valid only while visit runs; a
        // visitor that keeps them must copy them.
        plat::UsbDeviceEntry entry{d.vendorId, d.productId, d.port.c_str(), d.serial.c_str(), d.node.c_str(),
                                   d.state, d.openError, 0, d.group.c_str(), d.inGroup, true, rule.c_str()};
        visit(entry, context);
    }
    return true;
}

}  // namespace vz_hidapi::hid
