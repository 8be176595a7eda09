// vuzuzod-toolbox-sim: the real dialog against the simulated VUZUZOD, for
// demonstrations and screenshots without a device. F5 re-plugs it.
#include <QApplication>

#include <cstdio>

#include "app/start_up.h"
#include "platform/hid.h"
#include "platform/translation.h"
#include "programs/qt/app_main.h"
#include "programs/qt/replug_key.h"
#include "simulator/bus/demo_device.h"
#include "simulator/bus/sim_hid.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vzqt::PrepareApplication(app);

    plat::UseHidBackend(sim::kSimulatedHid);
    vzqt::ReplugKey replug(sim::PlugDemoDevice());
    app.installEventFilter(&replug);
    std::fprintf(stderr, "vuzuzod-toolbox-sim: %s\n", plat::Tr(sim::kReplugHint));

    return vzqt::RunSystem(vz::kSimulatedToolboxProgram);
}
