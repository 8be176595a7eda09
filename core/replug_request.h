// A device that an upgrade left in upgrade mode serves no user data until
// the owner re-plugs it: the job says so in a box, and the link indicator
// keeps saying so until the device goes away or comes back in user data mode.
#pragma once

#include "platform/translation.h"

namespace vz {

// Called once the device has switched to upgrade mode for a download.
void MarkReplugNeeded();
// The last word of an upgrade that left the device in upgrade mode; the
// title is the job's name in English (or already in the owner's language).
void ShowReplugBox(const char* title);

constexpr const char* kReplugText = N_("Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.");
constexpr const char* kReplugLinkText = N_("Unplug the VUZUZOD and plug it in again");

}  // namespace vz
