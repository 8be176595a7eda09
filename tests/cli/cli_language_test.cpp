// vuzuzod-cli in the owner's language: what a person reads is translated,
// what a program reads is not. The JSON object and the exit codes are the
// same in every language; in the pseudo-language every line a person reads
// carries its markers, so a text that escaped the catalog shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
// `byOption`: the language given with --language, not VUZUZOD_LANGUAGE.
std::vector<std::pair<std::string, Result>> JsonSession(const std::string& language, bool byOption = false) {
    Folder dir("language_json_" + language + (byOption ? "_option" : ""));
    dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n");
    dir.write("junk.hex", "not a hex file\n");
    const std::string environment = byOption ? "VUZUZOD_LANGUAGE=en" : "VUZUZOD_LANGUAGE=" + language;
    const std::string option = byOption ? " --language " + language : "";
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
        Result r = dir.runWith(environment, command + option + " --json");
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
    // German for its long words, the pseudo-language for every marked text;
    // the language from the environment and from the command line.
    for (const auto& [language, byOption] : {std::pair{"de", false}, {"pseudo", false}, {"fr", true}}) {
        SCOPED_TRACE(std::string(language) + (byOption ? " (--language)" : ""));
        const auto translated = JsonSession(language, byOption);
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

// The lines a person reads in the pseudo-language that are outside its
// markers: each text is set in them, and a line broken to fit continues the
// span of the one before it. Blank lines, the help's example command lines
// and an option's form on a line of its own are data.
std::vector<std::string> Escaped(const std::string& text) {
    static const std::string open = "\xE2\x9F\xAA", close = "\xE2\x9F\xAB";
    std::vector<std::string> escaped;
    int depth = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const bool data = line.find_first_not_of(' ') == std::string::npos || line.starts_with("  vuzuzod-cli ") ||
                          std::regex_match(line, std::regex("  --?[a-z-]+( [A-Za-z|:]+)?"));
        if (!data && depth == 0 && line.find(open) == std::string::npos) escaped.push_back(line);
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line.compare(at, open.size(), open) == 0) ++depth;
            if (line.compare(at, close.size(), close) == 0 && depth > 0) --depth;
        }
    }
    return escaped;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

// Every text of the command line's own goes through the catalog: the help,
// the lists and tables, its refusals and its usage errors. (What the jobs,
// the device layer and the dialog's texts say is theirs to mark.)
TEST(CliLanguage, EveryLineOfTheCommandLineIsInThePseudoLanguage) {
    Folder dir("language_pseudo");
    dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n");
    std::vector<std::string> runs = {
        "--help",
        "status --last 3",                  // usage error of ours
        "status --last",                    // the option parser's
        "bogus",
        "--simulate a.state --simulate b.state list",
        "--simulate a.state --simulate b.state status",  // which one?
        "--simulate a.state --device 9 status",
        "--simulate a.state read-points in.txt",  // refused: the file is there
        "--simulate a.state --simulate b.state --all status",
        "--simulate a.state --simulate b.state --all erase-points",  // not confirmed
        "convert in.txt in.mdx",
    };
    for (const char* command : {"status", "firmware", "database", "read-points", "write-points", "erase-points",
                                "check-firmware", "check-database", "check-points", "dump", "convert", "replug", "list",
                                "doctor"})
        runs.push_back(std::string("help ") + command);
    for (const std::string& arguments : runs) {
        SCOPED_TRACE(arguments);
        const Result r = dir.runWith("VUZUZOD_LANGUAGE=pseudo", arguments);
        ASSERT_FALSE(r.out.empty() && r.err.empty()) << "said nothing";
        EXPECT_TRUE(Escaped(r.out).empty()) << "stdout:\n" << Joined(Escaped(r.out));
        EXPECT_TRUE(Escaped(r.err).empty()) << "stderr:\n" << Joined(Escaped(r.err));
    }
    // A job: its own progress is the job's to mark; its last word is ours.
    const Result job = dir.runWith("VUZUZOD_LANGUAGE=pseudo", "--simulate a.state write-points in.txt");
    ASSERT_EQ(job.code, 0) << job.err;
    std::vector<std::string> lines;
    std::istringstream in(job.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Escaped(lines.back()).empty()) << lines.back();
}

// The owner reads French: the help, a refusal, --all's table with its
// decimal comma and a question's answer.
TEST(CliLanguage, FrenchIsFrench) {
    Folder dir("language_fr");
    dir.write("in.txt", "0102030405060708090A\n");
    const Result help = dir.run("--language fr --help");
    EXPECT_EQ(help.code, 0);
    for (const char* words : {"Utilisation : vuzuzod-cli [--simulate STATE]", "Commandes :\n",
                              "  read-points OUT.txt        enregistrer les points utilisateur",
                              "Options (toute commande les accepte) :\n", "Codes de sortie : 0 termin\xC3\xA9",
                              "Avec --json, l'ex\xC3\xA9" "cution parle anglais", "Exemples :\n  vuzuzod-cli status\n"})
        EXPECT_NE(help.out.find(words), std::string::npos) << words << "\n" << help.out;
    EXPECT_EQ(help.out.find("Commands:"), std::string::npos);
    const Result own = dir.run("--language fr help read-points");
    EXPECT_NE(own.out.find("Lit la zone des points utilisateur"), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("   # un fichier par appareil\n"), std::string::npos) << own.out;

    const Result refused = dir.run("--language fr --simulate a.state read-points in.txt");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("Erreur : in.txt existe d\xC3\xA9j\xC3\xA0. Rien n'a \xC3\xA9t\xC3\xA9 lu. "
                               "Utilisez --force pour le remplacer."),
              std::string::npos)
        << refused.err;
    const Result usage = dir.run("--language fr status --last 3");
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.err, "vuzuzod-cli: --last ne va pas avec status\nEssayez 'vuzuzod-cli --help'.\n");
    const Result parser = dir.run("--language fr status --last");
    EXPECT_EQ(parser.err, "vuzuzod-cli: une option est donn\xC3\xA9" "e sans la valeur qu'elle demande "
                          "(--last: 1 required TEXT missing)\nEssayez 'vuzuzod-cli --help'.\n");

    const Result all = dir.run("--language fr --simulate a.state --simulate b.state --all status");
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_TRUE(std::regex_search(all.err, std::regex("   1  port 1-1 +[0-9]+,[0-9]  +1  termin\xC3\xA9 : mode "
                                                      "donn\xC3\xA9" "es utilisateur\n")))
        << all.err;
    EXPECT_NE(all.err.find("Termin\xC3\xA9 sur les 2 appareils\n"), std::string::npos) << all.err;

    // Each device's own process speaks French for the table, and English
    // where its object goes on to a program.
    dir.write("o1.txt", "there already\n");
    const std::string fleet =
        "--language fr --simulate a.state --simulate b.state --all --output 'o{index}.txt' read-points";
    const Result shown = dir.run(fleet);
    EXPECT_EQ(shown.code, 1);
    EXPECT_NE(shown.err.find("\xC3\xA9" "chec (code de sortie 1) : o1.txt existe d\xC3\xA9j\xC3\xA0. Rien n'a "
                             "\xC3\xA9t\xC3\xA9 lu."),
              std::string::npos)
        << shown.err;
    const Result object = dir.run(fleet + " --json");
    EXPECT_EQ(object.code, 1);
    EXPECT_NE(object.out.find("\"message\":\"o1.txt exists already. Nothing was read. Use --force to replace it.\""),
              std::string::npos)
        << object.out;
}

// Runs vuzuzod-cli on a terminal of its own in `language`, answers its
// question with `answer` and gives back its exit code and what it showed.
std::pair<int, std::string> AnswerOnTerminal(const std::string& language, std::vector<std::string> args,
                                             const std::string& answer) {
    args.insert(args.begin(), VZ_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string setting = "VUZUZOD_LANGUAGE=" + language;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return {-1, "no terminal"};
    if (pid == 0) {
        ::putenv(const_cast<char*>(setting.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the program ended
        shown.append(buffer, static_cast<std::size_t>(n));
        if (!answered && shown.find("/N] ") != std::string::npos) {
            const std::string line = answer + "\n";
            if (::write(terminal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
            answered = true;
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// A question on the terminal shows the language's own yes, and takes it as
// well as the English one; anything else is no.
TEST(CliLanguage, AQuestionTakesTheLanguagesYes) {
    Folder dir("language_answer");
    const std::string state = dir.path("dev.state").string();
    struct Case {
        const char* language;
        const char* answer;
        int code;
        const char* asked;
    } cases[] = {
        {"de", "j", 0, "[j/N] "}, {"de", "Ja", 0, "[j/N] "}, {"de", "y", 0, "[j/N] "}, {"de", "n", 1, "[j/N] "},
        {"fr", "oui", 0, "[o/N] "}, {"fr", "non", 1, "[o/N] "}, {"es", "s\xC3\xAD", 0, "[s/N] "},
        {"en", "j", 1, "[y/N] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.answer);
        const auto [code, shown] = AnswerOnTerminal(c.language, {"--simulate", state, "erase-points"}, c.answer);
        EXPECT_EQ(code, c.code) << shown;
        EXPECT_NE(shown.find(c.asked), std::string::npos) << shown;
    }
}

}  // namespace
