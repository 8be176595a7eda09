// --json reads what the jobs showed on the dialog, which is in the owner's
// language: the report's fields must come out the same in every language.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::Result;
using nlohmann::json;

class CliLanguageJsonTest : public ::testing::TestWithParam<const char*> {
protected:
    // Runs a step on the language's own simulated device.
    json Run(const std::string& arguments) {
        const std::string language = GetParam();
        const Result r =
            dir.runWith("VUZUZOD_LANGUAGE=" + language, "--simulate dev.state " + arguments + " --json");
        EXPECT_EQ(r.code, 0) << language << ": " << arguments << "\n" << r.err;
        json object = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(object.is_object()) << language << ": " << arguments << ": " << r.out << r.err;
        return object.is_object() ? object : json::object();
    }

    Folder dir{std::string("CliLanguageJson_") + GetParam()};
};

// Each field that the command line reads from a shown caption, in the order
// the steps leave the device in: user data mode, then upgrade mode.
TEST_P(CliLanguageJsonTest, DeviceCommandsReportTheirFieldsAsInEnglish) {
    // The third point lies beyond the pole: a map file leaves it out.
    dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n7F7FFFFF7F7FFFFF0000\n");
    // "Finished ! Wrote ..."
    const json written = Run("write-points in.txt");
    EXPECT_EQ(written["points"], 3) << written;
    EXPECT_EQ(written["total"], 3) << written;
    EXPECT_EQ(written["capacity"], 819) << written;
    // "Saved ...", and "(... left out)" after the path.
    const json read = Run("read-points out.txt");
    EXPECT_EQ(read["points"], 3) << read;
    EXPECT_EQ(read["leftOut"], 0) << read;
    const json map = Run("read-points out.gpx --yes");
    EXPECT_EQ(map["points"], 2) << map;
    EXPECT_EQ(map["leftOut"], 1) << map;
    // "Software Version : ...", and the firmware's own name for its language.
    const json firmware = Run("firmware " + Fixture("firmware/data/version_german.hex") + " --yes");
    EXPECT_EQ(firmware["version"], json({{"major", 3}, {"minor", 1}})) << firmware;
    EXPECT_EQ(firmware["language"], "GERMAN") << firmware;
    // "System Data Version : ...", which the report gives in English.
    const json database = Run("database " + Fixture("database/data/worked.MDB") + " --yes");
    EXPECT_EQ(database["dbVersion"], 0x233F7EFB) << database;  // 2008-12-31 23:59:59
    EXPECT_EQ(database["shown"], "System Data Version : 31/12/2008 - 23:59:59") << database;
}

INSTANTIATE_TEST_SUITE_P(Languages, CliLanguageJsonTest,
                         ::testing::Values("en", "nl", "de", "es", "fr", "it", "ca", "pseudo"),
                         [](const ::testing::TestParamInfo<const char*>& language) {
                             return std::string(language.param);
                         });

}  // namespace
