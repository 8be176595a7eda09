// Why nothing is linked: the advice the system gives from the simulated
// device set, in the dialog (the line under the link text and the "Why
// can't I see my VUZUZOD?" button) and from the advice function itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/link_advice.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

constexpr const char* kWhyTitle = "Why can't I see my VUZUZOD?";

class LinkAdviceTest : public SystemTest {
protected:
    // What the button shows, answered at once.
    std::string PressWhy() {
        const std::size_t before = ui.boxes().size();
        std::vector<vz::SeenDevice> seen;
        const bool listed = vz::ListSeenDevices(&seen);
        ui.expectBox(vz::AdviseOnLink(seen, listed).details);
        ui.send(dlg, plat::kMsgCommand, res::kWhyUnlinkedButton);
        const auto boxes = ui.boxes();
        if (boxes.size() != before + 1) return "(no box)";
        EXPECT_EQ(boxes.back().title, kWhyTitle);
        EXPECT_EQ(boxes.back().flags, plat::kBoxIconInformation);
        return boxes.back().text;
    }
    void ExpectAdvice(const std::string& line, const std::string& part) {
        EXPECT_EQ(ui.text(dlg, res::kLinkAdviceText), line);
        EXPECT_TRUE(ui.enabled(dlg, res::kWhyUnlinkedButton));
        const std::string said = PressWhy();
        EXPECT_NE(said.find(part), std::string::npos) << said;
    }
};

TEST_F(LinkAdviceTest, TheDialogSaysWhyWhileUnlinkedAndNothingOnceLinked) {
    OpenMainDialog();
    ExpectAdvice("No VUZUZOD on USB", "charge-only cable");

    bus.addUsbDevice("3-1.4", "A1B2", plat::UsbDeviceState::NoDriver);
    ui.send(dlg, plat::kMsgDeviceChange, 7);
    ExpectAdvice("No driver took it", "The VUZUZOD at port 3-1.4, serial number A1B2 is on USB");

    bus.reset();
    bus.addInterface(kDevicePath, sim::Bus::kVendorId, sim::Bus::kProductId, false, nullptr);
    bus.setUsbIdentity(kDevicePath, "1-2", "");
    ui.send(dlg, plat::kMsgDeviceChange, 7);
#ifdef _WIN32
    // Windows says "access denied" for a device another program holds alone.
    ExpectAdvice("It cannot be opened", "another program may hold it");
#else
    ExpectAdvice("Not allowed to open it", "sudo usermod -aG vuzuzod $USER");
#endif

    bus.reset();
    PlugDevice();
    ui.pumpPosted();
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
    EXPECT_EQ(ui.text(dlg, res::kLinkAdviceText), "");
    EXPECT_FALSE(ui.enabled(dlg, res::kWhyUnlinkedButton));

    bus.unplug(kDevicePath);  // gone again: the advice is back
    ui.pumpPosted();
    EXPECT_EQ(ui.text(dlg, res::kLinkAdviceText), "No VUZUZOD on USB");
    EXPECT_TRUE(ui.enabled(dlg, res::kWhyUnlinkedButton));
    EXPECT_TRUE(ui.missingControlCalls().empty());
}

TEST_F(LinkAdviceTest, AListThatCannotBeReadIsSaidSo) {
    bus.setUsbListFails(true);
    OpenMainDialog();
    ExpectAdvice("USB list unreadable", "cannot be read");
}

// --- the advice from what the computer shows ---------------------------------

vz::SeenDevice Seen(plat::UsbDeviceState state) {
    vz::SeenDevice d;
    d.port = "1-2.3";
    d.hidPath = "/dev/hidraw4";
    d.state = state;
    d.accessByRules = true;
    return d;
}

TEST(LinkAdvice, EachCauseFromWhatTheDeviceShows) {
    struct Case {
        const char* name;
        vz::SeenDevice device;
        vz::LinkTrouble trouble;
        const char* said;
    };
    vz::SeenDevice denied = Seen(plat::UsbDeviceState::Unopenable);
    denied.openError = plat::kErrorAccessDenied;
    vz::SeenDevice deniedOnWindows = denied;
    deniedOnWindows.accessByRules = false;
    vz::SeenDevice otherError = Seen(plat::UsbDeviceState::Unopenable);
    otherError.openError = plat::kErrorGeneralFailure;
    vz::SeenDevice problem = Seen(plat::UsbDeviceState::Problem);
    problem.problemCode = 43;
    vz::SeenDevice busy = Seen(plat::UsbDeviceState::Ready);
    busy.busy = true;
    busy.lockRefusal = "/dev/hidraw4 is held by user 1001";
    vz::SeenDevice otherMode = Seen(plat::UsbDeviceState::Ready);
    otherMode.modeCode = 0x33;
    vz::SeenDevice upgrade = Seen(plat::UsbDeviceState::Ready);
    upgrade.modeCode = 18;
    const Case cases[] = {
        {"no driver", Seen(plat::UsbDeviceState::NoDriver), vz::LinkTrouble::NoDriver, "no HID driver has taken it"},
        {"disabled", Seen(plat::UsbDeviceState::Disabled), vz::LinkTrouble::Disabled, "Enable device"},
        {"problem code", problem, vz::LinkTrouble::DriverProblem, "(code 43)"},
        {"permission", denied, vz::LinkTrouble::NoPermission, "(/dev/hidraw4), but this user may not open it"},
        // Windows gives devices by no rule: no udev advice there.
        {"denied on Windows", deniedOnWindows, vz::LinkTrouble::CannotOpen, "another program may hold it"},
        {"other error", otherError, vz::LinkTrouble::CannotOpen, "(error 31)"},
        {"busy", busy, vz::LinkTrouble::Busy, "Job lock: /dev/hidraw4 is held by user 1001"},
        {"other mode", otherMode, vz::LinkTrouble::OtherMode, "mode code 51"},
        {"upgrade mode", upgrade, vz::LinkTrouble::Ready, "in upgrade mode"},
        {"ready", Seen(plat::UsbDeviceState::Ready), vz::LinkTrouble::Ready, "The VUZUZOD at port 1-2.3 is ready."},
    };
    for (const Case& c : cases) {
        const vz::LinkAdvice advice = vz::AdviseOnDevice(c.device);
        EXPECT_EQ(advice.trouble, c.trouble) << c.name;
        EXPECT_NE(advice.details.find(c.said), std::string::npos) << c.name << ": " << advice.details;
        EXPECT_EQ(advice.line.empty(), c.trouble == vz::LinkTrouble::Ready) << c.name;
    }
    EXPECT_EQ(vz::AdviseOnDevice(deniedOnWindows).details.find("udev"), std::string::npos);
}

// Who may open the node decides what the owner is told to do.
TEST(LinkAdvice, PermissionAdviceFollowsTheNodesGroupAndTheRule) {
    vz::SeenDevice d = Seen(plat::UsbDeviceState::Unopenable);
    d.openError = plat::kErrorAccessDenied;
    // No rule installed: how to install it, and the group for a user away from the seat.
    std::string said = vz::AdviseOnDevice(d).details;
    EXPECT_NE(said.find("is not installed"), std::string::npos) << said;
    EXPECT_NE(said.find("sudo cp 70-vuzuzod.rules /etc/udev/rules.d/"), std::string::npos) << said;
    EXPECT_NE(said.find("sudo usermod -aG vuzuzod $USER"), std::string::npos) << said;
    // The rule is there but the node has no group: it was not applied.
    d.accessRule = "/usr/lib/udev/rules.d/70-vuzuzod.rules";
    said = vz::AdviseOnDevice(d).details;
    EXPECT_NE(said.find("is installed but was not applied"), std::string::npos) << said;
    EXPECT_EQ(said.find("sudo cp"), std::string::npos) << said;
    // The node belongs to plugdev and this program is not in it: join that one.
    d.accessGroup = "plugdev";
    said = vz::AdviseOnDevice(d).details;
    EXPECT_NE(said.find("sudo usermod -aG plugdev $USER"), std::string::npos) << said;
    EXPECT_EQ(said.find("-aG vuzuzod"), std::string::npos) << said;
    // In the group and still refused: re-plug.
    d.inAccessGroup = true;
    said = vz::AdviseOnDevice(d).details;
    EXPECT_NE(said.find("re-plug"), std::string::npos) << said;
    EXPECT_EQ(said.find("usermod"), std::string::npos) << said;
}

// Of several devices the one that came furthest speaks; any ready one wins.
TEST(LinkAdvice, TheDeviceThatCameFurthestSpeaks) {
    const std::vector<vz::SeenDevice> none;
    EXPECT_EQ(vz::AdviseOnLink(none, true).trouble, vz::LinkTrouble::NotFound);
    EXPECT_EQ(vz::AdviseOnLink(none, false).trouble, vz::LinkTrouble::CannotList);
    vz::SeenDevice denied = Seen(plat::UsbDeviceState::Unopenable);
    denied.openError = plat::kErrorAccessDenied;
    std::vector<vz::SeenDevice> two = {Seen(plat::UsbDeviceState::NoDriver), denied};
    EXPECT_EQ(vz::AdviseOnLink(two, true).trouble, vz::LinkTrouble::NoPermission);
    two.push_back(Seen(plat::UsbDeviceState::Ready));
    EXPECT_EQ(vz::AdviseOnLink(two, true).trouble, vz::LinkTrouble::Ready);
}

}  // namespace
}  // namespace vztest
