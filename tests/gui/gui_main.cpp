// One application object for every test of the process.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/hid.h"
#include "platform/qt/qt_language.h"
#include "platform/translation.h"
#include "simulator/bus/sim_hid.h"

int main(int argc, char** argv) {
    // CTest sets the offscreen platform; a run by hand without a display gets it too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Failures reach a log at once, even when a hung test is killed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    plat::UseHidBackend(sim::kSimulatedHid);
    // --language=xx: the whole run in that language, chosen as an owner
    // chooses it (VUZUZOD_LANGUAGE); without it, the system's, as the programs do.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--language=", 11) == 0) qputenv("VUZUZOD_LANGUAGE", argv[i] + 11);
    plat::SelectLanguage(nullptr);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    vzqt::UseQtTextsInChosenLanguage();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
