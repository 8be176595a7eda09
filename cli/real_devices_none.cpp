#include "cli/real_devices.h"

namespace cli {

// Built without a device backend: the simulated device only.
RealDevices ChooseRealDevices() { return {}; }

}  // namespace cli
