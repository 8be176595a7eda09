// One application object for every test of the process.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/hid.h"
#include "simulator/bus/sim_hid.h"

int main(int argc, char** argv) {
    // CTest sets the offscreen platform; a run by hand without a display gets it too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Failures reach a log at once, even when a hung test is killed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    plat::UseHidBackend(sim::kSimulatedHid);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
