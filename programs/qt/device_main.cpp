// vuzuzod-toolbox: the dialog on Qt, the VUZUZOD through hidapi.
#include <QApplication>

#include "app/start_up.h"
#include "platform/hid.h"
#include "platform/hidapi/hidapi_hid.h"
#include "programs/qt/app_main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vzqt::PrepareApplication(app);
    plat::UseHidBackend(vz_hidapi::kHidapiHid);
    return vzqt::RunSystem(vz::kToolboxProgram);
}
