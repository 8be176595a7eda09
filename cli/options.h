// The command line: one command, its arguments and the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command {
    Status,
    Firmware,
    Database,
    ReadPoints,
    WritePoints,
    ErasePoints,
    CheckFirmware,
    CheckDatabase,
    CheckPoints,
    Dump,
    Replug,
    Convert,
    List,
    Doctor,
};

struct CommandSpec {
    Command command;
    const char* name;
    int arguments;         // how many file arguments it takes: 0, 1 or 2
    const char* argument;  // its name in the usage line
    bool takesLast, takesImage, needsSimulate;
    bool onDevice;         // runs on a device: status, the jobs, dump, replug
    // The command's help, in English (translated where shown): its line in
    // the program's help, what it does, its own options (null: none).
    const char* summary;
    const char* about;
    const char* optionLines;
    // Command lines, never translated; exampleNote (null: none) is the
    // comment that fills the one %s in them.
    const char* examples;
    const char* exampleNote;
};

const CommandSpec* FindCommand(const std::string& name);
const std::vector<CommandSpec>& Commands();

struct Options {
    const CommandSpec* spec = nullptr;  // null with help: the program's help
    std::string file;                   // the command's file argument
    std::string output;                 // its second one (convert)
    bool help = false;
    bool version = false;
    bool yes = false;
    bool force = false;                 // a file to write that is there is replaced
    bool quiet = false;                 // errors only
    bool json = false;                  // one JSON object on stdout
    std::string last = "ALL";           // what dialog 116 is given
    std::uint16_t first = 0;            // write-points: only the file's first N points (0: all)
    std::optional<std::string> image;
    // One simulated device per state file, in the order given.
    std::vector<std::string> simulate;
    // --device: a path from "list", or its index there.
    std::optional<std::string> device;
    bool all = false;
    // --all: each device's file, from a pattern with {index}, {serial} and
    // {port}; how many devices run at once (0: all); how many more tries a
    // device that failed gets.
    std::optional<std::string> outputPattern;
    std::size_t jobs = 0;
    int retry = 0;
    std::optional<std::string> trace;
    // convert: read IN as a database file; leave out points no map can show;
    // the attribute bytes of map points that have none.
    bool database = false;
    // convert: write OUT as a text-form database stamped with this date and
    // time ("YYYY-MM-DD hh:mm:ss").
    std::optional<std::string> databaseStamp;
    // check-database: the database's points also written as this map file.
    std::optional<std::string> exportTo;
    bool leaveOut = false;
    // read-points, convert, check-database --export: a .csv written as POI
    // files have it (--csv-style poi), without a header, longitude first.
    bool poiCsv = false;
    std::uint8_t attribute1 = 0, attribute2 = 0;
};

// The CODE of --language CODE (or --language=CODE), the last one given, or
// null: read before anything else, so that even the errors of the command
// line are shown in that language.
const char* LanguageOption(int argc, char** argv);

// False with *error set when the command line is wrong.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The command and the options that a child running it on one device takes
// as given here; --device, --simulate and --trace the caller gives it anew.
std::vector<std::string> OneDeviceArguments(const Options& options);

void PrintProgramHelp();
void PrintCommandHelp(const CommandSpec& spec);

}  // namespace cli
