// One job at a time on a device, across programs: a job claims the linked
// device before it starts, and another program's job on it is refused.
#pragma once

namespace vz {

// True when the job may go on: the device is claimed for it, or it is not
// there to be claimed (the job then finds it gone). False, after telling the
// user, when another program's job has the device or its lock is one this
// program may not take; the message then names that lock.
bool ClaimDeviceForJob();
// The same claim for a read that is no job of the user's (the point
// gauge's count): false, without a word, when another program has the device.
bool ClaimDeviceQuietly();
// Ends the claim, if there is one.
void ReleaseDeviceClaim();

}  // namespace vz
