// The simulated VUZUZOD that the -sim programs start with: plugged, in user
// data mode, holding a few user points, and about as slow per report as a
// full-speed interrupt endpoint, so that a download can be watched.
#pragma once

#include <memory>

#include "simulator/vuzuzod_model.h"

namespace sim {

std::shared_ptr<Vuzuzod> PlugDemoDevice();

// What pulling the cable and putting it back does: the device powers off,
// which leaves upgrade mode, and comes back under the same path. The
// -sim programs do it on a key, as they have no cable: unplug at once, plug
// again a moment later (kReplugPauseMs), as a hand does, so that the dialog
// sees the device gone before it comes back.
constexpr const char* kReplugHint = "Press F5 to re-plug the simulated VUZUZOD.";
constexpr int kReplugPauseMs = 1000;
void UnplugDemoDevice();
void PlugDemoDeviceAgain(const std::shared_ptr<Vuzuzod>& device);

}  // namespace sim
