// Keeping the link in step with the devices that come and go.
#pragma once

namespace vz {

// Called at start and on every device change: keeps a link whose device is
// still there, closes one whose device has gone, connects when unlinked
// (opening the device, starting its listener and reading its mode); then
// shows the link state. A device that another program's job has is linked
// without a word to it and shown as busy.
void RefreshDeviceLink();

// A device linked in user data mode whose count the point gauge does not
// show yet: the count is read, without a caption, bar or box, and shown.
// The jobs show it themselves; one that ended without knowing it (a device
// that stopped answering) leaves it unknown rather than wait on it again.
void RefreshPointGauge();

}  // namespace vz
