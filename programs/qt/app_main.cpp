#include "programs/qt/app_main.h"

#include <QApplication>
#include <QIcon>

#include "app/start_up.h"
#include "platform/translation.h"

namespace vzqt {

void PrepareApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("vuzuzod-toolbox"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vuzuzod-toolbox"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vuzuzod/icon.png")));
    app.setQuitOnLastWindowClosed(false);
    // After QApplication, which takes the user's whole locale: the
    // language is chosen, and numbers are C's again.
    plat::SelectLanguage(nullptr);
}

int RunSystem(const vz::ProgramKind& program) {
    // The system knows its module only as an opaque handle it hands back to the UI.
    static char module;
    return vz::WinMain(reinterpret_cast<plat::InstanceHandle>(&module), program);
}

}  // namespace vzqt
