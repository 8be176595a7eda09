// One job at a time on a device, across programs: a job claims the linked
// device before it starts, and another program's job on it is refused.
#pragma once

namespace vz {

// True when the job may go on: the device is claimed for it, or no claim
// can be made on this computer (the job is then no worse off than before
// claims existed). False, after telling the user, when another program's
// job has the device.
bool ClaimDeviceForJob();
// Ends the claim, if there is one.
void ReleaseDeviceClaim();

}  // namespace vz
