// Why no VUZUZOD is linked, and what helps: told from what the computer
// shows of every VUZUZOD on USB, whether a HID driver took it, whether it
// opens, its mode and whether another program's job holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace vz {

// One VUZUZOD on USB, as the computer shows it and as opening it told.
struct SeenDevice {
    std::string port, serial, hidPath;
    plat::UsbDeviceState state = plat::UsbDeviceState::NoDriver;
    std::uint32_t openError = 0, problemCode = 0;
    std::string accessGroup;
    bool inAccessGroup = false;
    bool accessByRules = false;
    std::string accessRule;
    // The status reply's mode code, -1 when it was not read.
    int modeCode = -1;
    // Another program's job holds it; lockRefusal names a lock this program may not take.
    bool busy = false;
    std::string lockRefusal;
};

enum class LinkTrouble {
    Ready,          // a device is there to use
    NotFound,       // nothing with the VUZUZOD's ids on USB
    CannotList,     // the computer's list of USB devices cannot be read
    NoDriver,       // on USB, but no HID driver took it
    Disabled,       // switched off in the device manager
    DriverProblem,  // the device manager holds a problem code for it
    NoPermission,   // its HID interface is there, but this user may not open it
    CannotOpen,     // its HID interface is there, but does not open for another reason
    OtherMode,      // it opens, but answers a mode that is neither of the two
    Busy,           // another program's job holds it
};

// Advice is told in the owner's language; a script's reading (--json)
// takes it in English.
enum class Wording { Owner, English };

struct LinkAdvice {
    LinkTrouble trouble = LinkTrouble::NotFound;
    std::string line;     // a few words, for under the link indicator
    std::string details;  // what is wrong and what to do, on a few lines
};

// Every VUZUZOD on USB, in the order of their ports. False when the list
// cannot be read.
bool ListSeenDevices(std::vector<SeenDevice>* devices);
// Whether another program's job holds the device: the job lock is tried
// and let go at once.
void LookForOtherJob(SeenDevice* device);

// The one device's trouble, or Ready.
LinkAdvice AdviseOnDevice(const SeenDevice& device, Wording wording = Wording::Owner);
// For all of them: Ready when one is ready, else the trouble of the one
// that came furthest (busy before another mode, before no permission, ...,
// before no driver).
LinkAdvice AdviseOnLink(const std::vector<SeenDevice>& devices, bool listed, Wording wording = Wording::Owner);

// The device's place for a line of text: "port 1-2.3" (with its serial
// number when it has one), or its path when the port is not known.
std::string DescribePlace(const SeenDevice& device, Wording wording = Wording::Owner);

}  // namespace vz
