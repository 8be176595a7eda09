// The system's shared words in the owner's language, as the dialog shows
// them through the scripted UI under the pseudo-language (every text wrapped
// in ⟪ ⟫): the link and mode texts, the point gauge, the link advice for
// every cause. Numbers, ports and commands stay as they are; advice asked
// for in English (for --json) is the English text, whatever the language.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "device/link_advice.h"
#include "device/report_transport.h"
#include "platform/hid.h"
#include "platform/hid_backend_support.h"
#include "platform/translation.h"
#include "protocol/block_transfer.h"
#include "protocol/job_progress.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

constexpr const char* kOpen = "\u27ea";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each line of a shown text carries the marker; a command to type is never
// translated and stands on a line of its own.
void ExpectTranslated(const std::string& text, const std::string& what) {
    ASSERT_FALSE(text.empty()) << what;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  sudo ", 0) == 0) continue;
        EXPECT_TRUE(Has(line, kOpen)) << what << ": a line escaped the catalog: " << line;
    }
}

class SystemTextsLanguageTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        plat::SelectLanguage("pseudo");
        ASSERT_TRUE(Has(plat::Tr("Error"), kOpen)) << "no pseudo-language catalog";
    }
    void TearDown() override {
        plat::SelectLanguage("en");
        SystemTest::TearDown();
    }
};

TEST_F(SystemTextsLanguageTest, TheLinkModeAndGaugeTextsAreInTheLanguage) {
    struct Case {
        std::uint8_t mode;
        bool gaugeCounts;
    } cases[] = {{sim::Vuzuzod::kModeUserData, true}, {sim::Vuzuzod::kModeUpgrade, false}, {7, false}};
    for (const Case& c : cases) {
        Restart();
        plat::SelectLanguage("pseudo");
        PlugDevice();
        device->setModeCode(c.mode);
        OpenMainDialog();
        ui.pumpPosted();
        WaitForListener();
        SCOPED_TRACE(static_cast<int>(c.mode));
        ExpectTranslated(ui.text(dlg, res::kLinkText), "link text");
        ExpectTranslated(ui.text(dlg, res::kModeText), "mode text");
        // A device in an unknown mode is not asked for its points.
        if (c.mode != 7) ExpectTranslated(ui.text(dlg, res::kPointGaugeText), "gauge");
        // The numbers themselves are not the catalog's.
        if (c.gaugeCounts) {
            EXPECT_TRUE(Has(ui.text(dlg, res::kPointGaugeText), "819")) << ui.text(dlg, res::kPointGaugeText);
        }
        if (c.mode == 7) {
            EXPECT_TRUE(Has(ui.text(dlg, res::kModeText), "7")) << ui.text(dlg, res::kModeText);
        }
    }
    bus.unplug(kDevicePath);
    ui.pumpPosted();
    ExpectTranslated(ui.text(dlg, res::kLinkText), "unlinked");
    ExpectTranslated(ui.text(dlg, res::kLinkAdviceText), "advice line");
}

vz::SeenDevice Seen(plat::UsbDeviceState state) {
    vz::SeenDevice d;
    d.port = "1-2.3";
    d.serial = "A1B2";
    d.hidPath = "/dev/hidraw4";
    d.state = state;
    d.accessByRules = true;
    return d;
}

TEST_F(SystemTextsLanguageTest, EveryLinkAdviceIsInTheLanguageAndInEnglishWhenAskedSo) {
    std::vector<vz::SeenDevice> devices;
    devices.push_back(Seen(plat::UsbDeviceState::NoDriver));
    devices.push_back(Seen(plat::UsbDeviceState::Disabled));
    devices.push_back(Seen(plat::UsbDeviceState::Problem));
    vz::SeenDevice denied = Seen(plat::UsbDeviceState::Unopenable);
    denied.openError = plat::kErrorAccessDenied;
    for (const char* group : {"", "plugdev"}) {
        for (bool member : {false, true}) {
            for (const char* rule : {"", "/usr/lib/udev/rules.d/70-vuzuzod.rules"}) {
                denied.accessGroup = group;
                denied.inAccessGroup = member;
                denied.accessRule = rule;
                devices.push_back(denied);
            }
        }
    }
    denied.accessByRules = false;
    devices.push_back(denied);
    vz::SeenDevice other = Seen(plat::UsbDeviceState::Unopenable);
    other.openError = plat::kErrorGeneralFailure;
    devices.push_back(other);
    vz::SeenDevice busy = Seen(plat::UsbDeviceState::Ready);
    busy.busy = true;
    busy.lockRefusal = "/run/lock/x cannot be locked (Permission denied)";
    devices.push_back(busy);
    for (int mode : {-1, 12, 18, 51}) {
        vz::SeenDevice ready = Seen(plat::UsbDeviceState::Ready);
        ready.modeCode = mode;
        devices.push_back(ready);
    }
    vz::SeenDevice noPort = Seen(plat::UsbDeviceState::NoDriver);
    noPort.port.clear();
    noPort.hidPath.clear();
    devices.push_back(noPort);

    for (const vz::SeenDevice& d : devices) {
        plat::SelectLanguage("en");
        const vz::LinkAdvice english = vz::AdviseOnDevice(d);
        plat::SelectLanguage("pseudo");
        const vz::LinkAdvice shown = vz::AdviseOnDevice(d);
        const vz::LinkAdvice forScripts = vz::AdviseOnDevice(d, vz::Wording::English);
        SCOPED_TRACE(english.details);
        EXPECT_EQ(shown.trouble, english.trouble);
        ExpectTranslated(shown.details, "details");
        if (!english.line.empty()) ExpectTranslated(shown.line, "line");
        EXPECT_EQ(forScripts.details, english.details);
        EXPECT_EQ(forScripts.line, english.line);
        // The place and the commands are data: kept as they are.
        if (!d.port.empty()) {
            EXPECT_TRUE(Has(shown.details, "1-2.3")) << shown.details;
        }
        EXPECT_TRUE(Has(shown.details, "A1B2")) << shown.details;
        for (const char* command : {"  sudo usermod -aG vuzuzod $USER", "  sudo usermod -aG plugdev $USER",
                                    "  sudo cp 70-vuzuzod.rules /etc/udev/rules.d/"})
            EXPECT_EQ(Has(shown.details, command), Has(english.details, command)) << command;
    }
    for (bool listed : {false, true}) {
        plat::SelectLanguage("en");
        const vz::LinkAdvice english = vz::AdviseOnLink({}, listed);
        plat::SelectLanguage("pseudo");
        ExpectTranslated(vz::AdviseOnLink({}, listed).details, "nothing on USB");
        ExpectTranslated(vz::AdviseOnLink({}, listed).line, "nothing on USB");
        EXPECT_EQ(vz::AdviseOnLink({}, listed, vz::Wording::English).details, english.details);
    }
}

// A report the device does not take: the waiting line while it waits past
// a second, and the box's line that says it is not answering, in the
// language; the status line before the wait comes back as it was.
TEST_F(SystemTextsLanguageTest, TheWaitForAReportAndTheDeviceNotAnsweringAreInTheLanguage) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ASSERT_TRUE(vz::SetPage(128));
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        sim::WriteBehaviour held{sim::WriteBehaviour::Kind::HeldByKernel};
        held.heldFor = std::chrono::milliseconds(1200);
        return attempt == 2 ? held : sim::WriteBehaviour{};
    });
    std::vector<std::uint8_t> data(200, 0x5A);
    const std::string notAnswering = plat::Tr(vz::kNotAnsweringText);
    ui.expectBox(std::string(plat::Tr("Error writing data.")) + "\n" + notAnswering);
    EXPECT_FALSE(
        vz::BlockWrite(vz::ProgressKind::UserData, vz::RegionType::UserPoints, 0, data.data(), 200, vz::kNoStop));
    ExpectTranslated(notAnswering, "not answering");
    ASSERT_FALSE(ui.boxes().empty());
    EXPECT_TRUE(Has(ui.boxes().back().text, notAnswering)) << ui.boxes().back().text;
    bool waitingShown = false;
    for (const std::string& text : ui.textHistory(dlg, res::kStatusText))
        waitingShown = waitingShown || text == plat::Tr(vz::kWaitingForDeviceText);
    EXPECT_TRUE(waitingShown);
    ExpectTranslated(plat::Tr(vz::kWaitingForDeviceText), "waiting line");
    EXPECT_NE(ui.text(dlg, res::kStatusText), plat::Tr(vz::kWaitingForDeviceText));
}

}  // namespace
}  // namespace vztest
