// The program bound to the simulated VUZUZOD says so in its caption, its
// link text and a line of its own; the program for real devices keeps its
// texts as they were.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/start_up.h"
#include "core/app_state.h"
#include "resources/resource_ids.h"
#include "tests/support/state_folder.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

TEST_F(SystemTest, TheSimulatedProgramSaysSoAndTheRealOneKeepsItsTexts) {
    const struct {
        vz::ProgramKind program;
        const char* caption;
        const char* linked;
        const char* unlinked;
        std::optional<std::string> footer;  // nullopt: the template's web address, never set
    } cases[] = {
        {vz::kToolboxProgram, "Korvante PC software Ver 3.1", "KORVANTE is linked", "KORVANTE is unlinked",
         std::nullopt},
        {vz::kSimulatedToolboxProgram, "Korvante PC software Ver 3.1 (simulated)", "KORVANTE is linked (simulated)",
         "KORVANTE is unlinked (simulated)", "Simulated VUZUZOD: no real VUZUZOD is being touched."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.name);
        Restart();
        StateFolder state;
        PlugDevice();
        ui.onModalDialog(res::kMainDialog, [&](plat::WindowHandle window) {
            dlg = window;
            WaitForListener();
            EXPECT_EQ(ui.caption(window), c.caption);
            EXPECT_EQ(ui.text(window, res::kLinkText), c.linked);
            EXPECT_EQ(ui.text(window, res::kModeText), "USER DATA MODE");
            if (c.footer)
                EXPECT_EQ(ui.text(window, res::kFooterText), *c.footer);
            else
                EXPECT_TRUE(ui.textHistory(window, res::kFooterText).empty());
            EXPECT_EQ(ui.text(window, res::kFooterText), c.footer.value_or("www.korvante.example"));

            bus.unplug(kDevicePath);
            ui.pumpPosted();
            EXPECT_EQ(ui.text(window, res::kLinkText), c.unlinked);
            EXPECT_EQ(ui.text(window, res::kModeText), "");
            ui.command(window, res::kExitButton);
        });
        plat::CloseEvent(vz::g_app.hShutdownEvent);
        EXPECT_EQ(vz::WinMain(nullptr, c.program), 0);
        dlg = nullptr;
        vz::CreateSharedObjects();
    }
}

}  // namespace
}  // namespace vztest
