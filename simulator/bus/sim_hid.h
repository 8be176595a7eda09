// The HID calls on the simulated bus: the table a program chooses with
// plat::UseHidBackend when its device is the simulated VUZUZOD.
#pragma once

#include "platform/hid.h"

namespace sim {

extern const plat::HidBackend kSimulatedHid;

}  // namespace sim
