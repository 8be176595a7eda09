// vuzuzod-cli in the owner's language: what a person reads is translated,
// what a program reads is not. The JSON object and the exit codes are the
// same in every language; in the pseudo-language every line a person reads
// carries its markers, so a text that escaped the catalog shows.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::Result;

const char* const kLanguages[] = {"nl", "de", "es", "fr", "it", "ca", "pseudo"};

// The seconds each device took under --all differ from run to run.
std::string WithoutSeconds(const std::string& json) {
    return std::regex_replace(json, std::regex("\"seconds\":[0-9.eE+-]+"), "\"seconds\":0");
}

// One owner's session, from a fresh device: the jobs done and refused, the
// file commands, the lists and a usage error, each with --json.
std::vector<std::pair<std::string, Result>> JsonSession(const std::string& language) {
    Folder dir("language_json_" + language);
    dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n");
    dir.write("junk.hex", "not a hex file\n");
    const std::string environment = "VUZUZOD_LANGUAGE=" + language;
    const std::string hex = Fixture("firmware/data/version_german.hex");
    const std::vector<std::string> commands = {
        "--simulate dev.state status",
        "--simulate dev.state write-points in.txt",
        "--simulate dev.state read-points out.txt",
        "--simulate dev.state read-points out.txt",  // there already: refused
        "--simulate dev.state erase-points",         // not confirmed
        "--simulate dev.state --device 5 status",    // no such device
        "--simulate dev.state firmware junk.hex --yes",
        // Not confirmed, once the file's version was shown.
        "--simulate dev.state database " + Fixture("database/data/worked.MDB"),
        "--simulate a.state --simulate b.state list",
        "--simulate a.state --simulate b.state --all status",
        "--simulate a.state --simulate bad.state --all write-points in.txt",
        "--simulate a.state doctor",
        "check-points in.txt",
        "check-firmware junk.hex",
        "check-firmware " + hex,
        "convert in.txt in.kml",
        "status --last 3",  // wrong usage: no object
    };
    dir.write("bad.state", "garbage");
    std::vector<std::pair<std::string, Result>> results;
    for (const std::string& command : commands) {
        Result r = dir.runWith(environment, command + " --json");
        r.out = WithoutSeconds(r.out);
        results.emplace_back(command, r);
    }
    return results;
}

TEST(CliLanguage, JsonAndExitCodesAreTheSameInEveryLanguage) {
    const auto english = JsonSession("en");
    // The session does what it says, so that the comparison means something.
    ASSERT_EQ(english[1].second.code, 0) << english[1].second.err;
    ASSERT_NE(english[1].second.out.find("\"total\":2"), std::string::npos) << english[1].second.out;
    ASSERT_EQ(english[3].second.code, 1);
    ASSERT_EQ(english.back().second.code, 2);
    // German for its long words, the pseudo-language for every marked text.
    for (const char* language : {"de", "pseudo"}) {
        SCOPED_TRACE(language);
        const auto translated = JsonSession(language);
        ASSERT_EQ(translated.size(), english.size());
        for (std::size_t i = 0; i < english.size(); ++i) {
            SCOPED_TRACE(english[i].first);
            EXPECT_EQ(translated[i].second.code, english[i].second.code) << translated[i].second.err;
            EXPECT_EQ(translated[i].second.out, english[i].second.out);
        }
    }
}

// Without --json the lines are the person's, and the exit codes the same.
TEST(CliLanguage, ExitCodesAreTheSameInEveryLanguage) {
    struct Case {
        const char* arguments;
        int code;
    } cases[] = {
        {"--simulate dev.state status", 0},
        {"--simulate dev.state erase-points", 1},  // not confirmed
        {"--simulate dev.state read-points in.txt", 1},  // empty device
        {"--simulate dev.state --device 9 status", 3},
        {"bogus", 2},
        {"status --last", 2},
        {"--help", 0},
    };
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        Folder dir(std::string("language_codes_") + language);
        dir.write("in.txt", "0102030405060708090A\n");
        for (const Case& c : cases) {
            const Result r = dir.runWith(std::string("VUZUZOD_LANGUAGE=") + language, c.arguments);
            EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.err;
        }
    }
}

}  // namespace
