// vuzuzod-toolbox: the dialog on Qt, the VUZUZOD through hidapi.
#include <QApplication>

#include "platform/qt/app_main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vzqt::PrepareApplication(app);
    return vzqt::RunSystem();
}
