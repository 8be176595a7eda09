#include "cli/real_devices.h"
#include "platform/hidapi/hidapi_hid.h"

namespace cli {

namespace {

// A VUZUZOD that the udev rule does not yet open for us is still listed,
// with a hint.
bool IsVuzuzodPath(const std::string& path) { return vz_hidapi::ListsAsVuzuzod(path.c_str()); }

}  // namespace

RealDevices ChooseRealDevices() { return {&vz_hidapi::kHidapiHid, IsVuzuzodPath}; }

}  // namespace cli
