// --json reads what the jobs showed on the dialog, which is in the owner's
// language: the report's fields must come out the same in every language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::Result;
using nlohmann::json;

// The report without its message, which is for people to read.
json Fields(const Folder& dir, const std::string& language, const std::string& arguments) {
    const Result r = dir.runWith("VUZUZOD_LANGUAGE=" + language, arguments + " --json");
    json object = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(object.is_object()) << language << ": " << arguments << ": " << r.out << r.err;
    if (!object.is_object()) return json::object();
    object.erase("message");
    return object;
}

TEST(CliLanguageJsonTest, EveryDeviceCommandReportsTheSameFieldsInEveryLanguage) {
    Folder dir("CliLanguageJsonTest");
    dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n");
    const std::string hex = Fixture("firmware/data/version_german.hex");
    const std::string mdb = Fixture("database/data/worked.MDB");
    // Each a step on the language's own simulated device, in this order.
    const std::vector<std::string> steps = {
        "write-points in.txt",  // points, total, capacity from "Finished ! Wrote ..."
        "read-points out.txt --force",  // points, leftOut from "Saved ..."
        "firmware " + hex + " --yes",   // version from "Software Version : ..."
        "database " + mdb + " --yes",   // dbVersion and shown from "System Data Version : ..."
    };
    std::vector<json> english;
    for (const std::string& step : steps) english.push_back(Fields(dir, "en", "--simulate en.state " + step));
    ASSERT_EQ(english[0]["total"], 2) << english[0];
    ASSERT_EQ(english[1]["points"], 2) << english[1];
    ASSERT_EQ(english[2]["version"], json({{"major", 3}, {"minor", 1}})) << english[2];
    ASSERT_EQ(english[3]["shown"], "System Data Version : 31/12/2008 - 23:59:59") << english[3];
    for (const char* language : {"nl", "de", "es", "fr", "it", "ca", "pseudo"}) {
        const std::string state = std::string(language) + ".state";
        for (std::size_t i = 0; i < steps.size(); ++i) {
            json fields = Fields(dir, language, "--simulate " + state + " " + steps[i]);
            // The same device in another state file.
            fields["device"] = english[i]["device"];
            EXPECT_EQ(fields, english[i]) << language << ": " << steps[i];
        }
    }
}

}  // namespace
