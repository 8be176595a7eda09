#include "cli/options.h"

#include <cstdio>
#include <cstring>

namespace cli {

namespace {

const std::vector<CommandSpec> kCommands = {
    {Command::Status, "status", 0, "", false, false, false, false, "show whether a VUZUZOD is linked, and its mode",
     "Prints the link indicator and the device's mode (USER DATA MODE or UPGRADE MODE).\n"
     "Exits with 3 when no VUZUZOD is found.\n\n"
     "Examples:\n"
     "  vuzuzod-cli status\n"
     "  vuzuzod-cli --simulate dev.state status\n"},
    {Command::Firmware, "firmware", 1, "FILE.hex", true, false, false, false,
     "upgrade the firmware from an Intel HEX file",
     "Reads FILE.hex into the 32,768-byte firmware image, shows its version and\n"
     "language, asks for confirmation and downloads it to page 0. A device in user\n"
     "data mode is switched to upgrade mode first; re-plug it afterwards to use the\n"
     "user point commands again.\n\n"
     "Options:\n"
     "  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n\n"
     "Examples:\n"
     "  vuzuzod-cli check-firmware new.hex && vuzuzod-cli firmware new.hex --yes\n"},
    {Command::Database, "database", 1, "FILE", true, false, false, false,
     "upgrade the point database from a .MDB or .txt database file",
     "Reads the whole database file (MDB form, or text form with the extension txt),\n"
     "packs it into seven 32 KB sectors, asks for confirmation of its version and\n"
     "downloads the sectors to pages 1-7. A device in user data mode is switched to\n"
     "upgrade mode first.\n\n"
     "Options:\n"
     "  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n\n"
     "Examples:\n"
     "  vuzuzod-cli database points.MDB --yes\n"},
    {Command::ReadPoints, "read-points", 1, "OUT.txt", false, true, false, false,
     "save the device's user points to a new text file",
     "Reads the user point area and saves the last N points (all by default) to\n"
     "OUT.txt, which must not exist yet. Refused in upgrade mode: re-plug first.\n\n"
     "Options:\n"
     "  --last N    save only the last N points (1 up to the number saved)\n\n"
     "Examples:\n"
     "  vuzuzod-cli read-points backup.txt\n"
     "  vuzuzod-cli read-points newest.txt --last 10\n"},
    {Command::WritePoints, "write-points", 1, "IN.txt", false, false, false, false,
     "append the points of a user point file to the device",
     "Appends every point line of IN.txt after the points the device holds, up to\n"
     "819 in all. Refused in upgrade mode: re-plug first.\n\n"
     "Examples:\n"
     "  vuzuzod-cli check-points trip.txt && vuzuzod-cli write-points trip.txt\n"},
    {Command::ErasePoints, "erase-points", 0, "", true, false, false, false, "erase all user points",
     "Sets the device's user point count to 0 after confirmation. Refused in upgrade\n"
     "mode: re-plug first.\n\n"
     "Options:\n"
     "  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n\n"
     "Examples:\n"
     "  vuzuzod-cli read-points backup.txt && vuzuzod-cli erase-points --yes\n"},
    {Command::CheckFirmware, "check-firmware", 1, "FILE.hex", false, false, true, false,
     "check a firmware file without a device",
     "Reads FILE.hex exactly as the firmware upgrade does and prints the version and\n"
     "language the device would get. Exits with 1, with the upgrade's own message,\n"
     "when the upgrade would refuse the file.\n\n"
     "Options:\n"
     "  --image OUT   write the 32,768-byte image the device would receive (OUT must not exist)\n\n"
     "Examples:\n"
     "  vuzuzod-cli check-firmware new.hex --image new.bin\n"},
    {Command::CheckDatabase, "check-database", 1, "FILE", false, false, true, false,
     "check a database file without a device",
     "Reads FILE exactly as the database upgrade does and prints its version stamp\n"
     "(db_ver) with its date and time, and the record count of each of the seven\n"
     "sectors. Exits with 1, with the upgrade's own message, when the upgrade would\n"
     "refuse the file.\n\n"
     "Options:\n"
     "  --export MAP      also write the points as a map file (.gpx, .kml, .geojson,\n"
     "                    .csv), to see the database on a map before it is sent;\n"
     "                    with --leave-out, points no map can show are left out\n"
     "  --image OUT   write the 229,376-byte image of the seven sectors (OUT must not exist)\n\n"
     "Examples:\n"
     "  vuzuzod-cli check-database points.MDB --image sectors.bin\n"
     "  vuzuzod-cli check-database points.MDB --export points.kml\n"},
    {Command::CheckPoints, "check-points", 1, "FILE", false, false, true, false,
     "check a user point file without a device",
     "Reads FILE exactly as write-points does and prints the number of points in it.\n"
     "Exits with 1 when more points than the device holds (819) are in it.\n\n"
     "Options:\n"
     "  --image OUT   write the user point area image: the 2-byte count and the\n"
     "                10-byte records, 2 + 10 x N bytes (OUT must not exist)\n\n"
     "Examples:\n"
     "  vuzuzod-cli check-points trip.txt\n"},
    {Command::Dump, "dump", 1, "OUT", false, false, false, true,
     "write the simulated device's whole memory to a file",
     "Writes the memory of the simulated VUZUZOD to OUT (which must not exist): the\n"
     "firmware page (32,768 bytes), the seven database pages (7 x 32,768 bytes) and\n"
     "the user point area (8,192 bytes), in that order: 270,336 bytes.\n\n"
     "Examples:\n"
     "  vuzuzod-cli --simulate dev.state dump memory.bin\n"},
    {Command::Convert, "convert", 2, "IN OUT", false, false, false, false,
     "change a point file into another kind, without a device",
     "Reads IN and writes its points to OUT (which must not exist), each in the kind\n"
     "its name gives: .txt a user point file; .gpx, .kml, .geojson, .csv map files.\n"
     "IN may also be a database file (.MDB, or a text-form file with --database):\n"
     "its points, as the database upgrade would send them. Map files come back to\n"
     "the same bytes they were made from.\n\n"
     "Options:\n"
     "  --database          read IN as a database file (text form .txt, or .MDB)\n"
     "  --leave-out         write the points a map can show and leave out the others\n"
     "                      (by default such a point refuses the whole file)\n"
     "  --attributes A,B    the attribute bytes (0-255) of map points that have none\n"
     "                      (default 0,0)\n"
     "  --database-stamp \"YYYY-MM-DD hh:mm:ss\"\n"
     "                      write OUT (.txt) as a text-form database with this version\n"
     "                      stamp, for the System Data upgrade (years 2000-2099)\n\n"
     "Examples:\n"
     "  vuzuzod-cli convert backup.txt backup.gpx\n"
     "  vuzuzod-cli convert edited.kml trip.txt\n"
     "  vuzuzod-cli convert points.MDB database.kml\n"
     "  vuzuzod-cli convert places.gpx places-db.txt --database-stamp \"2026-12-13 08:30:00\"\n"},
    {Command::Replug, "replug", 0, "", false, false, false, true,
     "unplug and plug the simulated device again",
     "Returns the simulated VUZUZOD to user data mode, as re-plugging the real\n"
     "device does after a firmware or database upgrade. Its memory stays.\n\n"
     "Examples:\n"
     "  vuzuzod-cli --simulate dev.state replug\n"},
};

bool TakeValue(int argc, char** argv, int* i, const char* name, std::string* value, std::string* error) {
    std::string arg = argv[*i];
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
        *value = arg.substr(prefix.size());
    } else if (*i + 1 < argc) {
        *value = argv[++*i];
    } else {
        *error = std::string(name) + " needs a value";
        return false;
    }
    if (value->empty()) {
        *error = std::string(name) + " needs a value";
        return false;
    }
    return true;
}

bool Is(const std::string& arg, const char* name) {
    return arg == name || arg.compare(0, std::strlen(name) + 1, std::string(name) + "=") == 0;
}

// A count of points: 1 or more, in decimal digits; "all" for every point.
bool ParseLast(const std::string& value, std::string* last, std::string* error) {
    if (value == "all" || value == "ALL") {
        *last = "ALL";
        return true;
    }
    bool digits = !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoul(value) == 0) {
        *error = "--last needs a number of points from 1, or ALL";
        return false;
    }
    *last = value;
    return true;
}

// Two bytes, "A,B", each 0-255 in decimal.
bool ParseAttributes(const std::string& value, Options* o, std::string* error) {
    unsigned a = 0, b = 0;
    char rest = 0;
    if (std::sscanf(value.c_str(), "%3u,%3u%c", &a, &b, &rest) != 2 || a > 255 || b > 255 ||
        value.find_first_not_of("0123456789,") != std::string::npos) {
        *error = "--attributes needs two bytes from 0 to 255, as A,B";
        return false;
    }
    o->attribute1 = static_cast<std::uint8_t>(a);
    o->attribute2 = static_cast<std::uint8_t>(b);
    return true;
}

bool CheckFits(const Options& o, std::string* error) {
    const CommandSpec& s = *o.spec;
    auto refuse = [&](const char* option) {
        *error = std::string(option) + " does not go with " + s.name;
        return false;
    };
    if (o.yes && !s.takesYes) return refuse("--yes");
    if (o.last != "ALL" && !s.takesLast) return refuse("--last");
    if (o.image && !s.takesImage) return refuse("--image");
    if (s.needsSimulate && !o.simulate) {
        *error = std::string(s.name) + " needs --simulate STATE";
        return false;
    }
    if (o.simulate && s.takesImage) return refuse("--simulate");
    const bool converting = s.command == Command::Convert;
    if (!converting && o.database) return refuse("--database");
    if (!converting && o.leaveOut && s.command != Command::CheckDatabase) return refuse("--leave-out");
    if (o.exportTo && s.command != Command::CheckDatabase) return refuse("--export");
    if (o.databaseStamp && !converting) return refuse("--database-stamp");
    if (o.simulate && converting) return refuse("--simulate");
    return true;
}

}  // namespace

const std::vector<CommandSpec>& Commands() { return kCommands; }

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& spec : kCommands)
        if (name == spec.name) return &spec;
    return nullptr;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            o->help = true;
        } else if (arg == "-V" || arg == "--version") {
            o->version = true;
        } else if (arg == "-y" || arg == "--yes") {
            o->yes = true;
        } else if (Is(arg, "--last")) {
            if (!TakeValue(argc, argv, &i, "--last", &value, error) || !ParseLast(value, &o->last, error))
                return false;
        } else if (Is(arg, "--image")) {
            if (!TakeValue(argc, argv, &i, "--image", &value, error)) return false;
            o->image = value;
        } else if (Is(arg, "--export")) {
            if (!TakeValue(argc, argv, &i, "--export", &value, error)) return false;
            o->exportTo = value;
        } else if (Is(arg, "--database-stamp")) {
            if (!TakeValue(argc, argv, &i, "--database-stamp", &value, error)) return false;
            o->databaseStamp = value;
        } else if (arg == "--database") {
            o->database = true;
        } else if (arg == "--leave-out") {
            o->leaveOut = true;
        } else if (Is(arg, "--attributes")) {
            if (!TakeValue(argc, argv, &i, "--attributes", &value, error) || !ParseAttributes(value, o, error))
                return false;
        } else if (Is(arg, "--simulate")) {
            if (!TakeValue(argc, argv, &i, "--simulate", &value, error)) return false;
            o->simulate = value;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    // "help COMMAND" is the command's --help.
    if (!positional.empty() && positional[0] == "help") {
        o->help = true;
        positional.erase(positional.begin());
    }
    if (positional.empty()) {
        if (o->help || o->version) return true;
        *error = "no command given";
        return false;
    }
    o->spec = FindCommand(positional[0]);
    if (!o->spec) {
        *error = "unknown command " + positional[0];
        return false;
    }
    if (o->help) return true;
    std::size_t given = positional.size() - 1;
    if (given != static_cast<std::size_t>(o->spec->arguments)) {
        const char* count = o->spec->arguments == 2 ? " needs two arguments, " : " needs one argument, ";
        *error = std::string(o->spec->name) +
                 (o->spec->arguments ? std::string(count) + o->spec->argument : " takes no argument");
        return false;
    }
    if (given) o->file = positional[1];
    if (given > 1) o->output = positional[2];
    return CheckFits(*o, error);
}

void PrintProgramHelp() {
    std::printf(
        "Usage: vuzuzod-cli [--simulate STATE] COMMAND [ARGUMENT] [OPTIONS]\n\n"
        "Services a VUZUZOD point alerter over USB: firmware and point database\n"
        "upgrades, and reading, writing and erasing its user points. Every command\n"
        "runs the same job as the button of the same name in vuzuzod-toolbox.\n\n"
        "Commands:\n");
    for (const CommandSpec& s : kCommands) {
        std::string usage = std::string(s.name) + (s.arguments ? std::string(" ") + s.argument : "");
        std::printf("  %-26s %s\n", usage.c_str(), s.summary);
    }
    std::printf(
        "\nOptions:\n"
        "  --simulate STATE   use the simulated VUZUZOD kept in the file STATE instead of a\n"
        "                     real device (created when missing: user data mode, no points)\n"
        "  -y, --yes          answer every confirmation with OK\n"
        "  --last N           read-points: save only the last N points\n"
        "  --image OUT        check-*: write the bytes the device would receive\n"
        "  --database, --leave-out, --attributes A,B   convert: see convert --help\n"
        "  -h, --help         this help; COMMAND --help for a command's own\n"
        "  -V, --version      the program's version\n\n"
        "Messages and progress go to stderr. A question is asked on the terminal;\n"
        "without one, it is answered Cancel unless --yes is given.\n\n"
        "Exit codes: 0 done, 1 the job failed or was refused, 2 wrong usage,\n"
        "3 no VUZUZOD found.\n\n"
        "Examples:\n"
        "  vuzuzod-cli status\n"
        "  vuzuzod-cli read-points backup.txt\n"
        "  vuzuzod-cli firmware new.hex --yes\n"
        "  vuzuzod-cli check-database points.MDB --image sectors.bin\n"
        "  vuzuzod-cli convert backup.txt backup.gpx\n"
        "  vuzuzod-cli --simulate dev.state write-points trip.gpx\n");
}

void PrintCommandHelp(const CommandSpec& s) {
    std::printf("Usage: vuzuzod-cli [--simulate STATE] %s%s%s\n\n%s\n\n%s", s.name, s.arguments ? " " : "",
                s.argument, s.summary, s.details);
}

}  // namespace cli
