/*
 * Each call lists the VUZUZODs on USB anew and looks at each for another program's job before
 * advising. The short line goes under the link text while unlinked; the full details go in a box.
 */
#include "app/show_link_advice.h"

#include <vector>

#include "device/link_advice.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

constexpr const char* kWhyTitle = N_("Why can't I see my VUZUZOD?");

LinkAdvice LookAtDevices() {
    std::vector<SeenDevice> seen;
    const bool listed = ListSeenDevices(&seen);
    for (SeenDevice& device : seen) LookForOtherJob(&device);
    // Whether the listing worked goes along with the devices seen, even when the list is empty.
    return AdviseOnLink(seen, listed);
}

}  // namespace

void ShowLinkAdvice(plat::WindowHandle window, bool linked) {
    plat::SetDialogItemText(window, res::kLinkAdviceText, linked ? "" : LookAtDevices().line.c_str());
    plat::EnableDialogItem(window, res::kWhyUnlinkedButton, !linked);
}

void ShowWhyUnlinked(plat::WindowHandle window) {
    const LinkAdvice advice = LookAtDevices();
    plat::ShowMessageBox(window, advice.details.c_str(), plat::Tr(kWhyTitle), plat::kBoxIconInformation);
}

}  // namespace vz
