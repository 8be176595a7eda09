// --json keeps what --help promises: the fields the help lists for each
// command are read from the help itself (and from the man page, which must
// list the same), and every command's object, done or failed, must hold
// those fields and no others.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/cli_runner.h"

namespace {

using clitest::Fixture;
using clitest::Folder;
using clitest::Result;
using nlohmann::json;

// A listed field: a plain value, an object with the keys listed in {}, or an
// array of such objects ([{...}]).
struct Field;
using Fields = std::map<std::string, Field>;
struct Field {
    enum Kind { Value, Object, ArrayOfObjects } kind = Value;
    Fields keys;
};
// What each label of the list promises: a command, "every object" or "--all".
using Promises = std::map<std::string, Fields>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The parts of text at bracket depth 0, split at sep; a part's notes in
// parentheses and its brackets stay with it.
std::vector<std::string> SplitTop(const std::string& text, char sep) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') --depth;
        if (c == sep && depth == 0)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The text between the bracket at open and its match.
std::string Inside(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(' || text[i] == '{' || text[i] == '[') ++depth;
        if ((text[i] == ')' || text[i] == '}' || text[i] == ']') && --depth == 0)
            return text.substr(open + 1, i - open - 1);
    }
    ADD_FAILURE() << "unbalanced: " << text;
    return "";
}

// "name (note), name {a, b}, name [{a, b}], name [text]"; a remark before
// a colon ("in place of ...: devices") is no field.
Fields ParseFields(const std::string& text) {
    std::vector<std::string> remark = SplitTop(text, ':');
    Fields fields;
    for (const std::string& raw : SplitTop(remark.back(), ',')) {
        const std::string item = Trim(raw);
        std::size_t end = 0;
        while (end < item.size() && std::isalpha(static_cast<unsigned char>(item[end]))) ++end;
        const std::string name = item.substr(0, end);
        EXPECT_FALSE(name.empty()) << "no field name in '" << item << "' of: " << text;
        EXPECT_FALSE(fields.contains(name)) << name << " listed twice in: " << text;
        Field field;
        const std::string rest = Trim(item.substr(end));
        if (rest.starts_with("{")) {
            field.kind = Field::Object;
            field.keys = ParseFields(Inside(rest, 0));
        } else if (rest.starts_with("[{")) {
            field.kind = Field::ArrayOfObjects;
            field.keys = ParseFields(Inside(rest, 1));
        }
        fields[name] = field;
    }
    return fields;
}

void AddEntry(Promises* promises, const std::string& label, const std::string& body) {
    EXPECT_FALSE(promises->contains(label)) << label << " listed twice";
    (*promises)[label] = ParseFields(body);
}

// The help's list: after "JSON (--json)", up to the blank line; an entry is
// "  label[, remark]: fields", continued on lines indented further.
Promises ParseHelp(const std::string& help) {
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line) && !line.starts_with("JSON (--json)")) {
    }
    std::vector<std::string> entries;
    while (std::getline(in, line) && !line.empty()) {
        if (line.starts_with("    "))
            entries.back() += " " + Trim(line);
        else if (line.starts_with("  "))
            entries.push_back(Trim(line));
    }
    Promises promises;
    for (const std::string& entry : entries) {
        const std::size_t colon = entry.find(':');
        EXPECT_NE(colon, std::string::npos) << entry;
        const std::string head = entry.substr(0, colon);
        const std::string label = Trim(head.substr(0, head.find(',')));
        AddEntry(&promises, label, entry.substr(colon + 1));
    }
    EXPECT_FALSE(promises.empty()) << "no JSON fields in the help:\n" << help;
    return promises;
}

std::string Unroff(std::string text) {
    for (const char* code : {"\\fB", "\\fR", "\\fI"})
        for (std::size_t at; (at = text.find(code)) != std::string::npos;) text.erase(at, 3);
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The man page's section JSON: ".TP", ".B label", then the fields.
Promises ParseManPage(const std::string& page) {
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line) && line != ".SH JSON") {
    }
    Promises promises;
    std::string label, body;
    auto flush = [&] {
        if (!label.empty()) AddEntry(&promises, label, body);
        label.clear();
        body.clear();
    };
    while (std::getline(in, line) && !line.starts_with(".SH")) {
        if (line == ".TP")
            flush();
        else if (line.starts_with(".B "))
            label = Unroff(line.substr(3));
        else if (!label.empty())
            body += " " + Unroff(line);
    }
    flush();
    EXPECT_FALSE(promises.empty()) << "no section JSON in the man page";
    return promises;
}

// The names of the commands the help's "Commands:" lists.
std::set<std::string> CommandNames(const std::string& help) {
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line) && line != "Commands:") {
    }
    std::set<std::string> names;
    while (std::getline(in, line) && !line.empty()) names.insert(Trim(line).substr(0, Trim(line).find(' ')));
    return names;
}

std::string KeysOf(const Fields& fields) {
    std::string text;
    for (const auto& [name, field] : fields) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void ExpectFields(const json& object, const Fields& fields, const std::string& where) {
    ASSERT_TRUE(object.is_object()) << where << ": " << object;
    for (const auto& [name, field] : fields) {
        if (!object.contains(name)) {
            ADD_FAILURE() << where << ": no " << name << " in " << object;
            continue;
        }
        const json& value = object[name];
        if (value.is_null() || field.kind == Field::Value) continue;
        if (field.kind == Field::Object) ExpectFields(value, field.keys, where + "." + name);
        if (field.kind == Field::ArrayOfObjects) {
            ASSERT_TRUE(value.is_array()) << where << "." << name << ": " << value;
            for (const json& element : value) ExpectFields(element, field.keys, where + "." + name + "[]");
        }
    }
    for (const auto& [name, value] : object.items())
        EXPECT_TRUE(fields.contains(name)) << where << ": " << name << " is not listed (" << KeysOf(fields)
                                           << ") in " << object;
}

class CliJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        help = dir.run("--help").out;
        promises = ParseHelp(help);
        ASSERT_TRUE(promises.contains("every object")) << help;
        dir.write("in.txt", ";========================\n0102030405060708090A\n0A0B0C0D0E0F10111213\n");
        dir.write("junk.hex", "not a hex file\n");
        dir.write("junk.txt", "no points here\n");
        dir.write("bad.MDB", "no header\n");
        dir.write("bad.state", "garbage");
    }

    // The fields an object of this command promises: those of every object
    // and the command's own, or with --all the summary's.
    Fields Promised(const std::string& label) {
        Fields fields = promises["every object"];
        EXPECT_TRUE(promises.contains(label)) << "the help lists no fields for " << label;
        for (const auto& [name, field] : promises[label]) fields[name] = field;
        return fields;
    }

    // Runs the command line and checks its object; each --all device's
    // result is an object of the command too.
    json Check(const std::string& arguments, int code, const std::string& stdinFile = "/dev/null") {
        Result r = dir.run(arguments + " --json", stdinFile);
        EXPECT_EQ(r.code, code) << arguments << "\n" << r.err;
        json object = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(object.is_object()) << arguments << ": stdout is no JSON object: " << r.out;
        if (!object.is_object()) return json::object();
        const std::string command = object.value("command", "");
        const bool all = arguments.find("--all") != std::string::npos;
        ExpectFields(object, Promised(all ? "--all" : command), arguments);
        EXPECT_EQ(object["exitCode"], code) << arguments;
        EXPECT_EQ(object["ok"], code == 0) << arguments;
        if (all && object["devices"].is_array())
            for (const json& device : object["devices"])
                ExpectFields(device.value("result", json()), Promised(command), arguments + " (one device)");
        ran.insert(all ? "--all" : command);
        return object;
    }

    Folder dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string help;
    Promises promises;
    std::set<std::string> ran;
    const std::string hex = Fixture("firmware/data/version_german.hex");
    const std::string mdb = Fixture("database/data/worked.MDB");
    const json german = {{"major", 3}, {"minor", 1}};
    const std::uint32_t workedDbVersion = 0x233F7EFB;  // 2008-12-31 23:59:59
};

TEST_F(CliJsonTest, TheManPageListsWhatTheHelpLists) {
    const Promises man = ParseManPage(ReadFile(Fixture("../cli/vuzuzod-cli.1")));
    ASSERT_EQ(man.size(), promises.size()) << "man page labels differ from the help's";
    for (const auto& [label, fields] : promises) {
        ASSERT_TRUE(man.contains(label)) << label << " is not in the man page";
        std::function<void(const Fields&, const Fields&, const std::string&)> same = [&](const Fields& a,
                                                                                         const Fields& b,
                                                                                         const std::string& where) {
            EXPECT_EQ(KeysOf(a), KeysOf(b)) << where;
            for (const auto& [name, field] : a) {
                if (!b.contains(name)) continue;
                EXPECT_EQ(field.kind, b.at(name).kind) << where << "." << name;
                same(field.keys, b.at(name).keys, where + "." + name);
            }
        };
        same(fields, man.at(label), label);
    }
    // Every command has its line, and no line names what is no command.
    const std::set<std::string> commands = CommandNames(help);
    ASSERT_FALSE(commands.empty()) << help;
    for (const std::string& command : commands) EXPECT_TRUE(promises.contains(command)) << command;
    for (const auto& [label, fields] : promises)
        EXPECT_TRUE(commands.contains(label) || label == "every object" || label == "--all") << label;
}

// Every option that a help names is in the man page, and the man page
// refers to no other page than its own: the package ships no other.
TEST_F(CliJsonTest, TheManPageNamesEveryOptionAndOnlyPagesThatAreShipped) {
    const std::string page = ReadFile(Fixture("../cli/vuzuzod-cli.1"));
    const std::string plain = Unroff(page);
    std::string helps = help;
    for (const std::string& command : CommandNames(help)) helps += dir.run(command + " --help").out;
    const std::regex option("--[a-z][a-z-]*[a-z]");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(helps.begin(), helps.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_TRUE(options.contains("--export") && options.contains("--first")) << helps;
    for (const std::string& name : options) EXPECT_NE(plain.find(name), std::string::npos) << name << " is not in the man page";
    for (const char* command : {"convert", "check-database"}) EXPECT_NE(page.find(command), std::string::npos) << command;
    // "name(1)" in running text, ".BR name (1)" in a list.
    const std::regex reference(R"(([A-Za-z0-9_.-]+)(\\fR)?\s?\(([1-9])\))");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[1].str() + "(" + (*it)[3].str() + ")", "vuzuzod-cli(1)") << "the man page refers to " << it->str();
}

// Each device command done, on a simulated device, with what it read of its file.
TEST_F(CliJsonTest, EveryDeviceCommandDoneHoldsItsFields) {
    EXPECT_EQ(Check("--simulate s.state status", 0)["linked"], true);
    Check("--simulate a.state --simulate b.state list", 0);
    EXPECT_EQ(Check("--simulate d.state doctor", 0)["trouble"], "ready");
    const json written = Check("--simulate w.state write-points in.txt", 0);
    EXPECT_EQ(written["total"], 2);
    EXPECT_EQ(Check("--simulate w.state read-points out.gpx", 0)["leftOut"], 0);
    EXPECT_EQ(Check("--simulate w.state erase-points --yes", 0)["total"], 0);

    // The first job switches the device to upgrade mode; the next ones find it there.
    const json firmware = Check("--simulate f.state firmware " + hex + " --yes", 0);
    EXPECT_EQ(firmware["version"], german);
    EXPECT_EQ(firmware["language"], json("GERMAN"));
    EXPECT_EQ(firmware["device"], "sim:f.state");
    // From stdin, the language is that of the copy the job read.
    const json piped = Check("--simulate f.state firmware - --yes", 0, hex);
    EXPECT_EQ(piped["language"], json("GERMAN"));
    EXPECT_EQ(piped["message"], "Downloaded the firmware of stdin (version 3.1); re-plug the device to leave upgrade mode");
    const json database = Check("--simulate f.state database " + mdb + " --yes", 0);
    EXPECT_EQ(database["dbVersion"], workedDbVersion);
    EXPECT_EQ(database["shown"], "System Data Version : 31/12/2008 - 23:59:59");
    Check("--simulate f.state replug", 0);
    Check("--simulate f.state dump memory.bin", 0);
    for (const char* command : {"status", "list", "doctor", "firmware", "database", "read-points", "write-points",
                                "erase-points", "dump", "replug"})
        EXPECT_TRUE(ran.contains(command)) << command;
}

// A failed or refused run lists the same fields: what it read of its file,
// null for what it did not get to.
TEST_F(CliJsonTest, EveryDeviceCommandFailedHoldsItsFields) {
    const json none = Check("status", 3);  // no VUZUZOD attached to this machine
    EXPECT_EQ(none["linked"], false);
    EXPECT_TRUE(none["device"].is_null()) << none;
    Check("list", 3);
    EXPECT_EQ(Check("doctor", 3)["trouble"], "not-found");

    EXPECT_TRUE(Check("--simulate n.state read-points none.txt", 1)["points"].is_null());
    Check("--simulate n.state write-points missing.txt", 1);
    Check("--simulate n.state erase-points", 1);  // not confirmed
    // The message is the reason, as in every failure, not an empty line.
    EXPECT_EQ(Check("--simulate n.state dump in.txt", 1)["message"], "in.txt exists already. Nothing was written."
                                                                           " Use --force to replace it.");
    // Not "No VUZUZOD found": one is attached, but not at 5.
    EXPECT_EQ(Check("--simulate n.state --device 5 status", 3)["message"], "no VUZUZOD at 5. Attached:");

    // Declined after the file was read: the file's version and language.
    const json declined = Check("--simulate n.state firmware " + hex, 1);
    EXPECT_EQ(declined["version"], german);
    EXPECT_EQ(declined["language"], json("GERMAN"));
    const json refused = Check("--simulate n.state firmware junk.hex --yes", 1);
    EXPECT_TRUE(refused["version"].is_null() && refused["language"].is_null()) << refused;
    EXPECT_EQ(Check("--simulate n.state database " + mdb, 1)["dbVersion"], workedDbVersion);
    EXPECT_TRUE(Check("--simulate n.state database bad.MDB --yes", 1)["dbVersion"].is_null());

    // Refused in upgrade mode, and on a damaged state file.
    Check("--simulate u.state firmware " + hex + " --yes", 0);
    const json upgrade = Check("--simulate u.state write-points in.txt", 1);
    EXPECT_EQ(upgrade["device"], "sim:u.state");
    EXPECT_TRUE(upgrade["total"].is_null()) << upgrade;
    Check("--simulate bad.state firmware " + hex + " --yes", 1);
    Check("--simulate bad.state replug", 1);
}

TEST_F(CliJsonTest, EveryFileCommandHoldsItsFields) {
    const json firmware = Check("check-firmware " + hex + " --image fw.bin", 0);
    EXPECT_EQ(firmware["image"], "fw.bin");
    EXPECT_EQ(firmware["language"], json("GERMAN"));
    EXPECT_EQ(Check("check-firmware " + hex, 0)["image"], nullptr);
    const json database = Check("check-database " + mdb + " --image sectors.bin --export map.kml", 0);
    EXPECT_EQ(database["dbVersion"], workedDbVersion);
    EXPECT_EQ(database["export"], "map.kml");
    const json exported = Check("check-database " + mdb + " --export in.txt", 1);  // exists already
    EXPECT_EQ(exported["message"], "in.txt exists already. Nothing was written."
                                                                           " Use --force to replace it.");
    EXPECT_TRUE(exported["export"].is_null()) << exported;
    Check("check-points in.txt --image area.bin", 0);
    EXPECT_EQ(Check("convert in.txt in.kml", 0)["points"], 2);

    EXPECT_TRUE(Check("check-firmware junk.hex", 1)["language"].is_null());
    Check("check-database bad.MDB", 1);
    Check("check-points junk.txt", 1);
    const json convert = Check("convert missing.txt out.kml", 1);
    EXPECT_EQ(convert["output"], "out.kml");
    EXPECT_TRUE(convert["points"].is_null()) << convert;
}

TEST_F(CliJsonTest, AllHoldsItsFieldsAndEachDeviceItsCommands) {
    const json done = Check("--simulate a.state --simulate b.state --all firmware " + hex + " --yes", 0);
    ASSERT_EQ(done["devices"].size(), 2u) << done;
    EXPECT_EQ(done["devices"][1]["result"]["language"], json("GERMAN"));
    const json one = Check("--simulate c.state --simulate bad.state --all write-points in.txt", 1);
    EXPECT_EQ(one["failed"], json{"sim:bad.state"});
    Check("--all status", 3);  // none attached
    Check("--simulate x.state --simulate x.state --all status", 1);  // the same device twice
}

}  // namespace
