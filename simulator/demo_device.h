// The simulated VUZUZOD that the -sim programs start with: plugged, in user
// data mode, holding a few user points, and about as slow per report as a
// full-speed interrupt endpoint, so that a download can be watched.
#pragma once

#include <memory>

#include "simulator/vuzuzod_model.h"

namespace sim {

std::shared_ptr<Vuzuzod> PlugDemoDevice();

}  // namespace sim
