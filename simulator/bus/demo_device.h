// The simulated VUZUZOD that the -sim programs start with: plugged, in user
// data mode, holding a few user points, and on a bus with USB frame timing,
// as slow per report as a full-speed device, so that a download can be
// watched.
#pragma once

#include <memory>

#include "platform/translation.h"
#include "simulator/model/vuzuzod_model.h"

namespace sim {

std::shared_ptr<Vuzuzod> PlugDemoDevice();

// How a program's simulated device is timed: VUZUZOD_SIM_TIMING=frames puts
// it on a bus with USB frame timing, =instant finishes every transfer at
// once; unset (or anything else), the program's own choice holds.
enum class Timing { Instant, UsbFrames };
void ApplyTiming(Vuzuzod& device, Timing programsChoice);

// What pulling the cable and putting it back does: the device powers off,
// which leaves upgrade mode, and comes back under the same path. The
// -sim programs do it on a key, as they have no cable: unplug at once, plug
// again a moment later (kReplugPauseMs), as a hand does, so that the dialog
// sees the device gone before it comes back.
// Told on the -sim programs' start, in the owner's language.
constexpr const char* kReplugHint = N_("Press F5 to re-plug the simulated VUZUZOD.");
constexpr int kReplugPauseMs = 1000;
void UnplugDemoDevice();
void PlugDemoDeviceAgain(const std::shared_ptr<Vuzuzod>& device);

}  // namespace sim
