// One job at a time on a device, across programs: a job claims the linked
// device before it starts, and another program's job on it is refused. The
// link asks the device nothing while another program's job has it.
#pragma once

#include <string>

#include "platform/translation.h"

namespace vz {

// The words of a refusal while another program's job has the device (shown through plat::Tr).
inline constexpr const char* kDeviceBusyText =
    N_("The VUZUZOD is busy: another program is running a job on it, so nothing was done.\n"
       "Wait until that job has ended, then try again.");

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

// Asks the open device its mode (CMD_GET_STATUS), holding the job lock for
// just that, unless another program's job has the device: a command in the
// middle of that job's transfer makes the device drop the transfer. Busy,
// nothing is sent and nothing is shown: bDeviceBusy is set and the mode is
// not known. True when the mode was read.
bool ReadLinkModeWhenFree();
// The busy words, with the lock named after them when the last look found
// it one this program may not take.
std::string DeviceBusyText();
// Tells the user so, in the dialog's box.
void ShowDeviceBusy();

}  // namespace vz
