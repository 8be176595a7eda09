// What every GUI test starts from: a simulated VUZUZOD with sample points
// and a folder of its own for files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "resources/resource_ids.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"
#include "tests/gui/gui_driver.h"

namespace vzgui {

inline const QString kLinked = QStringLiteral("KORVANTE is linked");
inline const QString kUnlinked = QStringLiteral("KORVANTE is unlinked");

// The main dialog shows the device linked and the listener has its read
// out: the link has settled, so an unplug now is seen as one.
inline bool LinkSettled() {
    QWidget* dialog = OpenDialog(res::kMainDialog);
    return dialog && ControlText(res::kMainDialog, res::kLinkText) == kLinked &&
           sim::Bus::instance().pendingReadCount() >= 1;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = PlugSampleDevice();
        dir = MakeTempDir();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        sim::Bus::instance().reset();
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    std::shared_ptr<sim::Vuzuzod> device;
    std::string dir;
    Driver driver;
};

}  // namespace vzgui
