/*
 * Lists the USB devices with the device's vendor and product ids as SeenDevice records and turns
 * each into a LinkAdvice: a kind of trouble, a short title and a text saying what to do.
 * ListSeenDevices fills the list through the TakeEntry callback. LookForOtherJob marks a ready
 * device busy when another program holds its job lock. AdviseOnLink, given the list and whether it
 * could be read, keeps the advice of the device nearest to a working link. Wording chooses between
 * translated text and English for scripts, and commands to type stay untranslated.
 */
#include "device/link_advice.h"

#include "core/fill_text.h"
#include "device/device_link.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/translation.h"

namespace vz {

namespace {

constexpr const char* kRuleFile = "70-vuzuzod.rules";
// Copies the rule into the local udev rules folder, then reloads the rules and re-triggers them so
// devices already plugged in get them.
constexpr const char* kInstallRule =
    "sudo cp 70-vuzuzod.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger";

// Callback for ListUsbDevices, whose context is the vector given to ListSeenDevices. Null strings
// become empty ones so later checks need only empty(); busy, lockRefusal and modeCode are not set
// here.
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

// The owner's language, or English where a script reads the words.
const char* Say(Wording wording, const char* english) {
    // N_ marks a text for extraction; Tr looks it up here, at run time, unless English was asked
    // for.
    return wording == Wording::English ? english : plat::Tr(english);
}

// A command to type, on a line of its own: never translated.
std::string CommandLine(const std::string& command) { return "  " + command; }

// Who may open it and how this user comes to: the group, the rule, the seat.
std::string PermissionAdvice(const SeenDevice& d, Wording w) {
    // The checks run in this order: no access rules at all, then a named group the program is not
    // in, then a named group it is in though the open still fails. Last comes an unnamed group,
    // where the rule is either missing or was not applied.
    if (!d.accessByRules)
        return Say(w, N_("Ask whoever looks after this computer to give your account access to USB devices."));
    std::string text;
    // With accessGroup plugdev and the program outside it, the command shown is sudo usermod -aG
    // plugdev $USER.
    if (!d.accessGroup.empty() && !d.inAccessGroup)
        return FillText(Say(w, N_("The group %s may open it, and this program does not run in it. Join it:\n%s\nthen "
                                  "log out and in again (a new login takes the group).")),
                        d.accessGroup.c_str(), CommandLine("sudo usermod -aG " + d.accessGroup + " $USER").c_str());
    if (!d.accessGroup.empty())
        return FillText(Say(w, N_("The group %s may open it and this program runs in it, yet the open is refused: "
                                  "re-plug the VUZUZOD.")),
                        d.accessGroup.c_str());
    // An empty accessRule is taken to mean the rule is not installed.
    if (d.accessRule.empty()) {
        text = FillText(Say(w, N_("The udev rule that opens it to users (%s) is not installed. Install the package, "
                                  "which puts it in /usr/lib/udev/rules.d, or copy it from the source folder "
                                  "platform/hidapi:\n%s\nthen re-plug the VUZUZOD.")),
                        kRuleFile, CommandLine(kInstallRule).c_str());
    } else {
        text = FillText(Say(w, N_("The udev rule %s is installed but was not applied to this device: re-plug the "
                                  "VUZUZOD (or: sudo udevadm trigger).")),
                        d.accessRule.c_str());
    }
    // Both rule cases end with the note on whom the rule gives the device to.
    return text + "\n" +
           FillText(Say(w, N_("The rule gives it to the user at the computer's own screen and keyboard, and to the "
                              "group vuzuzod (plugdev where the package found no vuzuzod group). Over SSH, from cron "
                              "or as a service, join the group:\n%s\nthen log out and in again.")),
                    CommandLine("sudo usermod -aG vuzuzod $USER").c_str());
}

// A higher rank is a device nearer to a working link: Ready ranks best and NotFound worst, and
// AdviseOnLink keeps the highest.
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
    // Reached only for a value outside the listed enumerators.
    return 0;
}

}  // namespace

bool ListSeenDevices(std::vector<SeenDevice>* devices) {
    // Cleared first so a failed listing leaves no stale entries; the result is the listed flag
    // that AdviseOnLink takes.
    devices->clear();
    return plat::ListUsbDevices(kVuzuzodVendorId, kVuzuzodProductId, TakeEntry, devices);
}

void LookForOtherJob(SeenDevice* device) {
    // Only a ready device with a HID path can be probed.
    if (device->hidPath.empty() || device->state != plat::UsbDeviceState::Ready) return;
    plat::DeviceJobLockHandle lock = nullptr;
    char refusal[512] = "";
    switch (plat::TakeDeviceJobLock(device->hidPath.c_str(), &lock, refusal, sizeof refusal)) {
        // The lock is taken only to test it and is given back at once. Busy and Refused both mark
        // the device busy, and Refused also keeps the system's words; Unavailable leaves it not
        // busy.
        case plat::JobLockResult::Taken: plat::ReleaseDeviceJobLock(lock); break;
        case plat::JobLockResult::Busy: device->busy = true; break;
        case plat::JobLockResult::Refused:
            device->busy = true;
            device->lockRefusal = refusal;
            break;
        case plat::JobLockResult::Unavailable: break;
    }
}

// The place is the port if known, else the raw HID path, else port unknown.
std::string DescribePlace(const SeenDevice& d, Wording w) {
    // TRANSLATORS: a USB port chain such as "1-2.3", where the VUZUZOD is plugged.
    std::string place = !d.port.empty()      ? FillText(Say(w, N_("port %s")), d.port.c_str())
                        : !d.hidPath.empty() ? d.hidPath
                                             : Say(w, N_("port unknown"));
    // The serial is appended, so port 1-2.3 with serial A1 gives port 1-2.3, serial number A1.
    if (!d.serial.empty()) place = FillText(Say(w, N_("%s, serial number %s")), place.c_str(), d.serial.c_str());
    return place;
}

LinkAdvice AdviseOnDevice(const SeenDevice& d, Wording w) {
    // Kept for the whole call so at stays valid while the texts are filled.
    const std::string place = DescribePlace(d, w);
    const char* at = place.c_str();
    switch (d.state) {
        case plat::UsbDeviceState::NoDriver:
            return {LinkTrouble::NoDriver, Say(w, N_("No driver took it")),
                    FillText(Say(w, N_("The VUZUZOD at %s is on USB, but no HID driver has taken it, so no program can "
                                       "open it.\nRe-plug it. If that does not help, the computer's HID driver is "
                                       "missing or has let it go: on Linux load it (sudo modprobe usbhid); on Windows "
                                       "update or reinstall the device's driver in Device Manager.")),
                             at)};
        case plat::UsbDeviceState::Disabled:
            return {LinkTrouble::Disabled, Say(w, N_("Device disabled")),
                    FillText(Say(w, N_("The VUZUZOD at %s is switched off in Device Manager.\nOpen Device Manager, "
                                       "right-click the device and choose Enable device.")),
                             at)};
        case plat::UsbDeviceState::Problem:
            return {LinkTrouble::DriverProblem, Say(w, N_("Driver problem")),
                    FillText(Say(w, N_("The VUZUZOD at %s is on USB, but Device Manager reports a problem with it (code "
                                       "%u).\nRe-plug it. If the problem stays, uninstall the device in Device Manager "
                                       "and plug it in again.")),
                             at, static_cast<unsigned>(d.problemCode))};
        case plat::UsbDeviceState::Unopenable:
            // Only access denied, where rules give access, leads to permission advice; any other
            // open error, or a system without such rules, gets the plain cannot-open text with its
            // error number.
            if (d.openError == plat::kErrorAccessDenied && d.accessByRules)
                return {LinkTrouble::NoPermission, Say(w, N_("Not allowed to open it")),
                        FillText(Say(w, N_("The VUZUZOD at %s is plugged in (%s), but this user may not open it: "
                                           "permission denied.")),
                                 at, d.hidPath.c_str()) +
                            "\n" + PermissionAdvice(d, w)};
            return {LinkTrouble::CannotOpen, Say(w, N_("It cannot be opened")),
                    FillText(Say(w, N_("The VUZUZOD at %s is plugged in, but it cannot be opened (error %u): another "
                                       "program may hold it for itself alone.\nClose the other programs that use it, "
                                       "then re-plug it.")),
                             at, static_cast<unsigned>(d.openError))};
        case plat::UsbDeviceState::Ready: break;
    }
    // Only Ready devices reach this point, so the busy flag is weighed only once the device opens.
    if (d.busy) {
        std::string details = FillText(Say(w, N_("The VUZUZOD at %s is busy: another program is running a job on "
                                                 "it.\nWait until that job has ended, then try again.")),
                                       at);
        // The lock's own refusal is the system's words about a path.
        if (!d.lockRefusal.empty()) details += "\n" + FillText(Say(w, N_("Job lock: %s")), d.lockRefusal.c_str());
        return {LinkTrouble::Busy, Say(w, N_("Busy in another job")), details};
    }
    // Mode 12 is user data mode and 18 is upgrade mode, as the texts below say; a negative code
    // counts as no mode known and falls to the plain ready text.
    if (d.modeCode >= 0 && d.modeCode != 12 && d.modeCode != 18)
        return {LinkTrouble::OtherMode, Say(w, N_("Unknown mode")),
                FillText(Say(w, N_("The VUZUZOD at %s opens, but answers mode code %d, which is neither user data mode "
                                   "nor upgrade mode.\nRe-plug it (pull the cable, wait a moment, plug it in again).")),
                         at, d.modeCode)};
    const char* ready = d.modeCode == 12   ? N_("The VUZUZOD at %s is ready, in user data mode.")
                        : d.modeCode == 18 ? N_("The VUZUZOD at %s is ready, in upgrade mode: the firmware and "
                                                "database upgrades can run; re-plug it for the user point jobs.")
                                           : N_("The VUZUZOD at %s is ready.");
    // Ready has an empty title, since there is no trouble to name.
    return {LinkTrouble::Ready, "", FillText(Say(w, ready), at)};
}

LinkAdvice AdviseOnLink(const std::vector<SeenDevice>& devices, bool listed, Wording w) {
    // An unreadable list is reported before an empty one, because an empty list then proves
    // nothing.
    if (!listed)
        return {LinkTrouble::CannotList, Say(w, N_("USB list unreadable")),
                Say(w, N_("The computer's list of USB devices cannot be read, so it cannot be told why no VUZUZOD is "
                          "linked.\nRe-plug the VUZUZOD; if it is still not linked, restart the computer."))};
    if (devices.empty())
        return {LinkTrouble::NotFound, Say(w, N_("No VUZUZOD on USB")),
                Say(w, N_("No VUZUZOD is on USB.\nSwitch it on and plug it in. Try another cable: a charge-only cable "
                          "carries no data. Try another USB port, on the computer itself rather than on a hub."))};
    LinkAdvice best = AdviseOnDevice(devices[0], w);
    // The strict comparison keeps the earlier device on a tie; with one device Busy (8) and one
    // NoPermission (6), the Busy advice is returned whichever comes first.
    for (std::size_t i = 1; i < devices.size(); ++i) {
        LinkAdvice next = AdviseOnDevice(devices[i], w);
        if (Rank(next.trouble) > Rank(best.trouble)) best = next;
    }
    return best;
}

}  // namespace vz
