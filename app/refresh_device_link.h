// Keeping the link in step with the devices that come and go.
#pragma once

namespace vz {

// Called at start and on every device change: keeps a link whose device is
// still there, closes one whose device has gone, connects when unlinked
// (opening the device, starting its listener and reading its mode); then
// shows the link state. A device that another program's job has is linked
// without a word to it and shown as busy.
void RefreshDeviceLink();

}  // namespace vz
