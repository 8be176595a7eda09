#include "device/link_advice.h"

#include "device/device_link.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"

namespace vz {

namespace {

constexpr const char* kRuleFile = "70-vuzuzod.rules";
constexpr const char* kInstallRule =
    "sudo cp 70-vuzuzod.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger";

void TakeEntry(const plat::UsbDeviceEntry& entry, void* context) {
    SeenDevice seen;
    seen.port = entry.port ? entry.port : "";
    seen.serial = entry.serial ? entry.serial : "";
    seen.hidPath = entry.hidPath ? entry.hidPath : "";
    seen.state = entry.state;
    seen.openError = entry.openError;
    seen.problemCode = entry.problemCode;
    seen.accessGroup = entry.accessGroup ? entry.accessGroup : "";
    seen.inAccessGroup = entry.inAccessGroup;
    seen.accessByRules = entry.accessByRules;
    seen.accessRule = entry.accessRule ? entry.accessRule : "";
    static_cast<std::vector<SeenDevice>*>(context)->push_back(seen);
}

// Who may open it and how this user comes to: the group, the rule, the seat.
std::string PermissionAdvice(const SeenDevice& d) {
    if (!d.accessByRules)
        return "Ask whoever looks after this computer to give your account access to USB devices.";
    std::string text;
    if (!d.accessGroup.empty() && !d.inAccessGroup)
        return "The group " + d.accessGroup + " may open it, and this program does not run in it. Join it:\n  sudo usermod -aG " +
               d.accessGroup + " $USER\nthen log out and in again (a new login takes the group).";
    if (!d.accessGroup.empty())
        return "The group " + d.accessGroup +
               " may open it and this program runs in it, yet the open is refused: re-plug the VUZUZOD.";
    if (d.accessRule.empty()) {
        text = std::string("The udev rule that opens it to users (") + kRuleFile +
               ") is not installed. Install the package, which puts it in /usr/lib/udev/rules.d, or copy it from the "
               "source folder platform/hidapi:\n  " + kInstallRule + "\nthen re-plug the VUZUZOD.";
    } else {
        text = "The udev rule " + d.accessRule +
               " is installed but was not applied to this device: re-plug the VUZUZOD (or: sudo udevadm trigger).";
    }
    return text +
           "\nThe rule gives it to the user at the computer's own screen and keyboard, and to the group vuzuzod "
           "(plugdev where the package found no vuzuzod group). Over SSH, from cron or as a service, join the group:\n"
           "  sudo usermod -aG vuzuzod $USER\nthen log out and in again.";
}

int Rank(LinkTrouble trouble) {
    switch (trouble) {
        case LinkTrouble::Ready: return 9;
        case LinkTrouble::Busy: return 8;
        case LinkTrouble::OtherMode: return 7;
        case LinkTrouble::NoPermission: return 6;
        case LinkTrouble::CannotOpen: return 5;
        case LinkTrouble::Disabled: return 4;
        case LinkTrouble::DriverProblem: return 3;
        case LinkTrouble::NoDriver: return 2;
        case LinkTrouble::CannotList: return 1;
        case LinkTrouble::NotFound: return 0;
    }
    return 0;
}

}  // namespace

bool ListSeenDevices(std::vector<SeenDevice>* devices) {
    devices->clear();
    return plat::ListUsbDevices(kVuzuzodVendorId, kVuzuzodProductId, TakeEntry, devices);
}

void LookForOtherJob(SeenDevice* device) {
    if (device->hidPath.empty() || device->state != plat::UsbDeviceState::Ready) return;
    plat::DeviceJobLockHandle lock = nullptr;
    char refusal[512] = "";
    switch (plat::TakeDeviceJobLock(device->hidPath.c_str(), &lock, refusal, sizeof refusal)) {
        case plat::JobLockResult::Taken: plat::ReleaseDeviceJobLock(lock); break;
        case plat::JobLockResult::Busy: device->busy = true; break;
        case plat::JobLockResult::Refused:
            device->busy = true;
            device->lockRefusal = refusal;
            break;
        case plat::JobLockResult::Unavailable: break;
    }
}

std::string DescribePlace(const SeenDevice& d) {
    std::string place = !d.port.empty() ? "port " + d.port : !d.hidPath.empty() ? d.hidPath : "port unknown";
    if (!d.serial.empty()) place += ", serial number " + d.serial;
    return place;
}

LinkAdvice AdviseOnDevice(const SeenDevice& d) {
    const std::string at = "The VUZUZOD at " + DescribePlace(d);
    switch (d.state) {
        case plat::UsbDeviceState::NoDriver:
            return {LinkTrouble::NoDriver, "No driver took it",
                    at + " is on USB, but no HID driver has taken it, so no program can open it.\n"
                         "Re-plug it. If that does not help, the computer's HID driver is missing or has let it go: "
                         "on Linux load it (sudo modprobe usbhid); on Windows update or reinstall the device's driver "
                         "in Device Manager."};
        case plat::UsbDeviceState::Disabled:
            return {LinkTrouble::Disabled, "Device disabled",
                    at + " is switched off in Device Manager.\nOpen Device Manager, right-click the device and choose "
                         "Enable device."};
        case plat::UsbDeviceState::Problem:
            return {LinkTrouble::DriverProblem, "Driver problem",
                    at + " is on USB, but Device Manager reports a problem with it (code " +
                        std::to_string(d.problemCode) +
                        ").\nRe-plug it. If the problem stays, uninstall the device in Device Manager and plug it in "
                        "again."};
        case plat::UsbDeviceState::Unopenable:
            if (d.openError == plat::kErrorAccessDenied && d.accessByRules)
                return {LinkTrouble::NoPermission, "Not allowed to open it",
                        at + " is plugged in (" + d.hidPath + "), but this user may not open it: permission denied.\n" +
                            PermissionAdvice(d)};
            return {LinkTrouble::CannotOpen, "It cannot be opened",
                    at + " is plugged in, but it cannot be opened (error " + std::to_string(d.openError) +
                        "): another program may hold it for itself alone.\nClose the other programs that use it, "
                        "then re-plug it."};
        case plat::UsbDeviceState::Ready: break;
    }
    if (d.busy)
        return {LinkTrouble::Busy, "Busy in another job",
                at + " is busy: another program is running a job on it.\nWait until that job has ended, then try "
                     "again." +
                    (d.lockRefusal.empty() ? "" : "\nJob lock: " + d.lockRefusal)};
    if (d.modeCode >= 0 && d.modeCode != 12 && d.modeCode != 18)
        return {LinkTrouble::OtherMode, "Unknown mode",
                at + " opens, but answers mode code " + std::to_string(d.modeCode) +
                    ", which is neither user data mode nor upgrade mode.\nRe-plug it (pull the cable, wait a moment, "
                    "plug it in again)."};
    std::string ready = at + " is ready";
    if (d.modeCode == 12) ready += ", in user data mode";
    if (d.modeCode == 18)
        ready += ", in upgrade mode: the firmware and database upgrades can run; re-plug it for the user point jobs";
    return {LinkTrouble::Ready, "", ready + "."};
}

LinkAdvice AdviseOnLink(const std::vector<SeenDevice>& devices, bool listed) {
    if (!listed)
        return {LinkTrouble::CannotList, "USB list unreadable",
                "The computer's list of USB devices cannot be read, so it cannot be told why no VUZUZOD is linked.\n"
                "Re-plug the VUZUZOD; if it is still not linked, restart the computer."};
    if (devices.empty())
        return {LinkTrouble::NotFound, "No VUZUZOD on USB",
                "No VUZUZOD is on USB.\nSwitch it on and plug it in. Try another cable: a charge-only cable carries "
                "no data. Try another USB port, on the computer itself rather than on a hub."};
    LinkAdvice best = AdviseOnDevice(devices[0]);
    for (std::size_t i = 1; i < devices.size(); ++i) {
        LinkAdvice next = AdviseOnDevice(devices[i]);
        if (Rank(next.trouble) > Rank(best.trouble)) best = next;
    }
    return best;
}

}  // namespace vz
