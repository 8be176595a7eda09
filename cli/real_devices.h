// The HID backend that reaches real VUZUZODs in this build, if any.
#pragma once

#include "cli/attached_devices.h"
#include "platform/hid.h"

namespace cli {

struct RealDevices {
    const plat::HidBackend* backend = nullptr;
    UnopenableCheck isVuzuzod = nullptr;
};

RealDevices ChooseRealDevices();

}  // namespace cli
