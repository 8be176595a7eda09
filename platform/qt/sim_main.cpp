// vuzuzod-toolbox-sim: the real dialog against the simulated VUZUZOD, for
// demonstrations and screenshots without a device.
#include <QApplication>

#include "platform/qt/app_main.h"
#include "platform/hid.h"
#include "simulator/demo_device.h"
#include "simulator/sim_hid.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vzqt::PrepareApplication(app);

    plat::UseHidBackend(sim::kSimulatedHid);
    sim::PlugDemoDevice();

    return vzqt::RunSystem();
}
