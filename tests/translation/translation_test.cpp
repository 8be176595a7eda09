// The layer with real catalogs: the tests' own German and French ones and a
// pseudo-language made by the build from marked_texts.cpp, read by gettext
// as the programs read theirs.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/map_coordinates.h"
#include "formats/map_formats.h"
#include "platform/translation.h"

namespace {

// Each test starts from a machine that says nothing of a language.
class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) unsetenv(name);
        setenv("VUZUZOD_LOCALE_DIR", VZ_TEST_LOCALE_DIR, 1);
    }
    void TearDown() override {
        for (const char* name : kNames) unsetenv(name);
        unsetenv("VUZUZOD_LOCALE_DIR");
        setenv("VUZUZOD_LANGUAGE", "en", 1);
        plat::SelectLanguage(nullptr);
        setlocale(LC_ALL, "C");
    }
    static constexpr std::array<const char*, 5> kNames = {"VUZUZOD_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                          "LANG"};
};

TEST_F(Translation, ChosenCatalogShowsItsTextsAndEnglishWhereItHasNone) {
    plat::SelectLanguage("de");
    EXPECT_STREQ(plat::LanguageCode(), "de");
    EXPECT_STREQ(plat::Tr("Finished !"), "Fertig !");
    const char* untranslated = "Not in any catalog";
    EXPECT_EQ(plat::Tr(untranslated), untranslated);
    EXPECT_STREQ(plat::Tr(""), "");
    EXPECT_STREQ(plat::TrC("button", "Open"), "Öffnen");
    // The same word without its context, or in another, is not that entry.
    EXPECT_STREQ(plat::Tr("Open"), "Open");
    EXPECT_STREQ(plat::TrC("menu", "Open"), "Open");
    EXPECT_STREQ(plat::TrC("decimal separator", "."), ",");

    // Chosen again in the same run: the new language, not the one looked up before.
    plat::SelectLanguage("fr");
    EXPECT_STREQ(plat::Tr("Finished !"), "Terminé !");
    plat::SelectLanguage("en");
    EXPECT_STREQ(plat::LanguageCode(), "en");
    EXPECT_STREQ(plat::Tr("Finished !"), "Finished !");
    EXPECT_STREQ(plat::TrC("decimal separator", "."), ".");
}

TEST_F(Translation, PluralFormsFollowEachLanguagesRule) {
    struct Case {
        const char* language;
        unsigned long count;
        const char* expected;
    };
    const Case cases[] = {
        {"de", 0, "%u Benutzerpunkte"}, {"de", 1, "%u Benutzerpunkt"}, {"de", 2, "%u Benutzerpunkte"},
        // French counts 0 as one.
        {"fr", 0, "%u point utilisateur"}, {"fr", 1, "%u point utilisateur"}, {"fr", 2, "%u points utilisateur"},
        {"en", 0, "%u user points"}, {"en", 1, "%u user point"}, {"en", 2, "%u user points"},
        // A language without the entry: English's own rule.
        {"it", 0, "%u user points"}, {"it", 1, "%u user point"},
    };
    for (const Case& c : cases) {
        plat::SelectLanguage(c.language);
        EXPECT_STREQ(plat::TrN("%u user point", "%u user points", c.count), c.expected)
            << c.language << " " << c.count;
    }
}

TEST_F(Translation, SystemLanguageAndOverrides) {
    struct Case {
        const char* what;
        const char* variable;
        const char* value;
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        // No LANG and no generated locale: gettext alone would ignore LANGUAGE.
        {"LANGUAGE alone", "LANGUAGE", "de", nullptr, "Fertig !"},
        {"region falls back", "LANG", "de_AT.UTF-8", nullptr, "Fertig !"},
        {"LC_ALL", "LC_ALL", "fr_FR.UTF-8", nullptr, "Terminé !"},
        {"override", "VUZUZOD_LANGUAGE", "fr", nullptr, "Terminé !"},
        {"unknown language", "LANG", "pt_BR.UTF-8", nullptr, "Finished !"},
        {"C", "LANG", "C", nullptr, "Finished !"},
        {"the command line over the system", "LANG", "de_DE.UTF-8", "fr", "Terminé !"},
        {"en given over the system", "LANGUAGE", "fr", "en", "Finished !"},
        {"unknown given: English, no complaint", "LANG", "de_DE.UTF-8", "zz", "Finished !"},
    };
    for (const Case& c : cases) {
        SetUp();
        setenv(c.variable, c.value, 1);
        plat::SelectLanguage(c.given);
        EXPECT_STREQ(plat::Tr("Finished !"), c.expected) << c.what;
    }
}

// The programs this one starts speak as it does.
TEST_F(Translation, ChoiceIsPassedOnToChildProcesses) {
    setenv("LANG", "de_DE.UTF-8", 1);
    plat::SelectLanguage("fr");
    ASSERT_NE(getenv("VUZUZOD_LANGUAGE"), nullptr);
    EXPECT_STREQ(getenv("VUZUZOD_LANGUAGE"), "fr");
    plat::SelectLanguage("xx");
    EXPECT_STREQ(getenv("VUZUZOD_LANGUAGE"), "en");
}

TEST_F(Translation, PseudoLanguageMarksEveryLineAndKeepsPlaceholders) {
    plat::SelectLanguage("pseudo");
    EXPECT_STREQ(plat::LanguageCode(), "pseudo");
    EXPECT_STREQ(plat::Tr("Finished !"), "⟪Fíñíshéd !øøøø⟫");
    EXPECT_STREQ(plat::Tr("All %u user points will be lost.\nContinue ?"),
                 "⟪Áll %u úsér póíñts wíll bé lóst.øøøøøøøøøøøøø⟫\n⟪Çóñtíñúé ?øøøø⟫");
    EXPECT_STREQ(plat::Tr("%-5.1f%% of %s done"), "⟪%-5.1f%% óf %s dóñéøøøøøøøø⟫");
    EXPECT_STREQ(plat::TrN("%u user point", "%u user points", 1), "⟪%u úsér póíñtøøøøøø⟫");
    EXPECT_STREQ(plat::TrN("%u user point", "%u user points", 3), "⟪%u úsér póíñtsøøøøøø⟫");
    EXPECT_STREQ(plat::TrC("button", "Open"), "⟪Ópéñøø⟫");
    EXPECT_STREQ(plat::Tr("UPGRADE MODE"), "⟪ÚPGRÁDÉ MÓDÉøøøøø⟫");
    // A number stays a number.
    EXPECT_STREQ(plat::TrC("decimal separator", "."), ".");
    // Placeholders: the one the format takes still formats.
    char shown[128];
    std::snprintf(shown, sizeof shown, plat::Tr("%-5.1f%% of %s done"), 12.5, "trip.gpx");
    EXPECT_STREQ(shown, "⟪12.5 % óf trip.gpx dóñéøøøøøøøø⟫");
}

// A German locale, generated for the test where the machine has its
// sources: what QApplication does with it (the whole locale taken) must
// not change the numbers that files hold.
TEST_F(Translation, NumbersInFilesKeepTheirPointUnderAGermanLocale) {
    char folder[] = "/tmp/vz-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string locales = folder;
    const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
    const bool made = std::system(command.c_str()) == 0;
    if (!made) {
        std::filesystem::remove_all(locales);
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here (the locales package's sources are missing)";
    }
    setenv("LOCPATH", locales.c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    const bool taken = setlocale(LC_ALL, "") != nullptr;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    const std::string underGerman = number;

    plat::SelectLanguage(nullptr);
    EXPECT_STREQ(plat::Tr("Finished !"), "Fertig !");
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    EXPECT_STREQ(number, "1.5");
    EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
    const vz::PointRecord records[] = {vz::MakePointRecord(52.5f * 3600, 13.25f * 3600, 0, 0)};
    for (const vz::MapFormat format : {vz::MapFormat::Gpx, vz::MapFormat::Csv, vz::MapFormat::GeoJson}) {
        const vz::MapWriteResult written = vz::WritePoints(format, records, {});
        ASSERT_TRUE(written.ok) << written.message;
        EXPECT_NE(written.text.find("52.5"), std::string::npos) << written.text;
        EXPECT_NE(written.text.find("13.25"), std::string::npos) << written.text;
        EXPECT_EQ(written.text.find("52,5"), std::string::npos) << written.text;
    }

    unsetenv("LOCPATH");
    setlocale(LC_ALL, "C");
    std::filesystem::remove_all(locales);
    // The locale itself worked: the test saw what a German machine shows.
    ASSERT_TRUE(taken);
    EXPECT_EQ(underGerman, "1,5");
}

}  // namespace
