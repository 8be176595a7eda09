// Serving a UsbVuzuzod through Linux gadgetfs: the program is then the whole
// USB device on a device controller (dummy_hcd's "dummy_udc" in a guest),
// so that the host's own USB and HID stack (usbhid, hidraw) meets it.
//
// Needs the modules dummy_hcd and gadgetfs; mounts gadgetfs on the gadget
// folder when it is not mounted there yet. The device is plugged when the
// program writes its descriptors to the controller's file, and goes away
// when that file is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "simulator/gadgetfs/usb_vuzuzod.h"
#include "simulator/model/vuzuzod_model.h"

namespace usbsim {

struct GadgetOptions {
    std::string gadgetFolder = "/dev/gadget";
    // After the device went away at a report (UsbFaults::unplugAtReport), it
    // comes back after this many milliseconds; negative: the run ends.
    int replugAfterMs = -1;
    // Input reports sent while the host has the device configured: each
    // (position, text) once inputDelayMs after the configuration, then again
    // every inputEveryMs (0: once).
    std::vector<std::pair<std::uint8_t, std::string>> inputReports;
    int inputDelayMs = 200;
    int inputEveryMs = 0;
    // Lines of what happens (requests, reports, plugging) go here; null: none.
    std::function<void(const std::string&)> trace;
    // Called on the main thread once reports or feature reads have come and
    // then nothing for a moment, and when the device goes away: the time to
    // save the device's state.
    std::function<void()> quiet;
};

// Serves the device until RequestGadgetStop or, without a re-plug, until it
// went away at its report. False with *error set when gadgetfs cannot be
// mounted or the device cannot be set up.
bool RunGadget(UsbVuzuzod& usb, sim::Vuzuzod& model, const GadgetOptions& options, std::string* error);

// Ends RunGadget; safe in a signal handler.
void RequestGadgetStop();

}  // namespace usbsim
