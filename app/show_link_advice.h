// While nothing is linked, the dialog tells why: a few words under the link
// text, and the whole advice behind the "Why can't I see my VUZUZOD?" button.
#pragma once

#include "platform/types.h"

namespace vz {

// Linked: the words go and the button is disabled. Unlinked: the VUZUZODs
// on USB are looked at again and the words say what keeps them from a link.
void ShowLinkAdvice(plat::WindowHandle window, bool linked);
// The button: the whole advice, looked at anew, in a box.
void ShowWhyUnlinked(plat::WindowHandle window);

}  // namespace vz
