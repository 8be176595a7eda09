// The Qt programs' start: QApplication takes the user's whole locale
// (numbers with a comma under German); the program's own start then chooses
// the language and gives numbers their point back.
#include <gtest/gtest.h>

#include <QApplication>

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/translation.h"
#include "programs/qt/app_main.h"

namespace {

TEST(QtLanguage, GermanMachineSpeaksGermanAndKeepsThePointInNumbers) {
    char folder[] = "/tmp/vz-qt-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string locales = folder;
    const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(locales);
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here (the locales package's sources are missing)";
    }
    setenv("LOCPATH", locales.c_str(), 1);
    for (const char* name : {"VUZUZOD_LANGUAGE", "LANGUAGE", "LC_MESSAGES", "LC_NUMERIC"}) unsetenv(name);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("VUZUZOD_LOCALE_DIR", VZ_TEST_LOCALE_DIR, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int argc = 1;
    char name[] = "qt_language_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    // What Qt did: the German locale is the process's.
    EXPECT_STREQ(number, "1,5");

    vzqt::PrepareApplication(app);
    EXPECT_STREQ(plat::LanguageCode(), "de");
    EXPECT_STREQ(plat::Tr("Finished !"), "Fertig !");
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    EXPECT_STREQ(number, "1.5");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    std::filesystem::remove_all(locales);
}

}  // namespace
