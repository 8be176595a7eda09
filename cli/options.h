// The command line: one command, its arguments and the options.
#pragma once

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
};

struct CommandSpec {
    Command command;
    const char* name;
    int arguments;         // how many file arguments it takes: 0 or 1
    const char* argument;  // its name in the usage line
    bool takesYes, takesLast, takesImage, needsSimulate;
    const char* summary;
    const char* details;   // the command's own help, with examples
};

const CommandSpec* FindCommand(const std::string& name);
const std::vector<CommandSpec>& Commands();

struct Options {
    const CommandSpec* spec = nullptr;  // null with help: the program's help
    std::string file;                   // the command's file argument
    bool help = false;
    bool version = false;
    bool yes = false;
    std::string last = "ALL";           // what dialog 116 is given
    std::optional<std::string> image;
    std::optional<std::string> simulate;
};

// False with *error set when the command line is wrong.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

void PrintProgramHelp();
void PrintCommandHelp(const CommandSpec& spec);

}  // namespace cli
