/*
 * Turns the command line into Options and holds the table of commands from which both the parser
 * and the help are built. ParseOptions registers every option on one CLI11 app and each command as
 * a subcommand that falls through to it. It then refuses empty values, parses the counts and
 * attribute bytes, and counts the positional arguments against the command's table entry. It ends
 * with CheckFits, which refuses options that do not go with the command. Errors come back as
 * translated text in *error and are not printed here; PrintProgramHelp and PrintCommandHelp set
 * the same table, the option help and the JSON help out in fixed columns.
 */
#include "cli/options.h"

#include <cstdio>
#include <cstring>

#include <CLI/CLI.hpp>

#include "cli/output_pattern.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"

namespace cli {

namespace {

// One entry per command, in the order the help lists them: the command, its name, and how many
// arguments it takes with their names. Four flags follow, read by CheckFits: whether --last goes
// with it, whether --image does, whether it needs --simulate, and whether it reaches a device.
// Then come the summary, the longer text, its own option lines, the examples, and a note. Texts in
// N_ are only marked here and are translated when printed. The examples stay untranslated; a note
// that is not null is translated and put into the examples' %s.
const std::vector<CommandSpec> kCommands = {
    {Command::Status, "status", 0, "", false, false, false, true,
     N_("show whether a VUZUZOD is linked, and its mode"),
     N_("Prints the link indicator and the device's mode (USER DATA MODE or UPGRADE MODE).\n"
     "Exits with 3 when no VUZUZOD is found.\n"),
     nullptr,
     "  vuzuzod-cli status\n"
     "  vuzuzod-cli --simulate dev.state status\n",
     nullptr},
    {Command::Firmware, "firmware", 1, "FILE.hex", false, false, false, true,
     N_("upgrade the firmware from an Intel HEX file"),
     N_("Reads FILE.hex into the 32,768-byte firmware image, shows its version and\n"
     "language, asks for confirmation and downloads it to page 0. A device in user\n"
     "data mode is switched to upgrade mode first; re-plug it afterwards to use the\n"
     "user point commands again.\n"),
     N_("  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n"),
     "  vuzuzod-cli check-firmware new.hex && vuzuzod-cli firmware new.hex --yes\n"
     "  vuzuzod-cli --all firmware new.hex --yes\n",
     nullptr},
    {Command::Database, "database", 1, "FILE", false, false, false, true,
     N_("upgrade the point database from a .MDB or .txt database file"),
     N_("Reads the whole database file (MDB form, or text form with the extension txt),\n"
     "packs it into seven 32 KB sectors, asks for confirmation of its version and\n"
     "downloads the sectors to pages 1-7. A device in user data mode is switched to\n"
     "upgrade mode first.\n"),
     N_("  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n"),
     "  vuzuzod-cli database points.MDB --yes\n",
     nullptr},
    {Command::ReadPoints, "read-points", 1, "OUT.txt", true, false, false, true,
     N_("save the device's user points to a new text file"),
     N_("Reads the user point area and saves the last N points (all by default) to\n"
     "OUT.txt, which must not exist yet (--force replaces it); the name is used as given (.gpx, .kml,\n"
     ".kmz, .geojson, .csv and .ov2 save a map file). OUT - writes the text form to stdout.\n"
     "Refused in upgrade mode: re-plug first.\n"),
     N_("  --last N    save only the last N points (1 up to the number saved)\n"
     "  --csv-style poi   write a .csv as POI files have it: no header row,\n"
     "              longitude, latitude, \"name\", \"remark\" (the attribute bytes)\n"),
     "  vuzuzod-cli read-points backup.txt\n"
     "  vuzuzod-cli read-points newest.txt --last 10\n"
     "  vuzuzod-cli read-points - | grep -c .\n"
     "  vuzuzod-cli --all --output 'backup-{index}.txt' read-points   # %s\n",
     N_("a file per device")},
    {Command::WritePoints, "write-points", 1, "IN.txt", false, false, false, true,
     N_("append the points of a user point file to the device"),
     N_("Appends every point line of IN.txt after the points the device holds, up to\n"
     "819 in all. IN - reads the points from stdin (a user point file, or GPX, KML,\n"
     "KMZ, GeoJSON, CSV or OV2, told by its first bytes). Refused in upgrade mode: re-plug first.\n"
     "A file whose points do not all fit is refused with the numbers, and nothing\n"
     "is written.\n"),
     N_("  --first N   write only the first N points of IN (1-819)\n"),
     "  vuzuzod-cli check-points trip.txt && vuzuzod-cli write-points trip.txt\n"
     "  vuzuzod-cli write-points big.gpx --first 100\n"
     "  vuzuzod-cli read-points - --device 0 | vuzuzod-cli write-points - --device 1\n",
     nullptr},
    {Command::ErasePoints, "erase-points", 0, "", false, false, false, true,
     N_("erase all user points"),
     N_("Sets the device's user point count to 0 after confirmation. Refused in upgrade\n"
     "mode: re-plug first.\n"),
     N_("  -y, --yes   answer the confirmation with OK (needed when stdin is not a terminal)\n"),
     "  vuzuzod-cli read-points backup.txt && vuzuzod-cli erase-points --yes\n",
     nullptr},
    {Command::CheckFirmware, "check-firmware", 1, "FILE.hex", false, true, false, false,
     N_("check a firmware file without a device"),
     N_("Reads FILE.hex exactly as the firmware upgrade does and prints the version and\n"
     "language the device would get. Exits with 1, with the upgrade's own message,\n"
     "when the upgrade would refuse the file. FILE - reads stdin.\n"),
     N_("  --image OUT   write the 32,768-byte image the device would receive (OUT must not\n"
     "                exist; - writes it to stdout)\n"),
     "  vuzuzod-cli check-firmware new.hex --image new.bin\n",
     nullptr},
    {Command::CheckDatabase, "check-database", 1, "FILE", false, true, false, false,
     N_("check a database file without a device"),
     N_("Reads FILE exactly as the database upgrade does and prints its version stamp\n"
     "(db_ver) with its date and time, and the record count of each of the seven\n"
     "sectors. Exits with 1, with the upgrade's own message, when the upgrade would\n"
     "refuse the file. FILE - reads an MDB-form database from stdin.\n"),
     N_("  --export MAP      also write the points as a map file (.gpx, .kml, .kmz,\n"
     "                    .geojson, .csv, .ov2), to see the database on a map before it is sent;\n"
     "                    with --leave-out, points no map can show are left out\n"
     "  --image OUT   write the 229,376-byte image of the seven sectors (OUT must not exist)\n"),
     "  vuzuzod-cli check-database points.MDB --image sectors.bin\n"
     "  vuzuzod-cli check-database points.MDB --export points.kml\n",
     nullptr},
    {Command::CheckPoints, "check-points", 1, "FILE", false, true, false, false,
     N_("check a user point file without a device"),
     N_("Reads FILE exactly as write-points does and prints the number of points in it.\n"
     "Exits with 1 when more points than the device holds (819) are in it.\n"
     "FILE - reads stdin, as write-points does.\n"),
     N_("  --image OUT   write the user point area image: the 2-byte count and the\n"
     "                10-byte records, 2 + 10 x N bytes (OUT must not exist)\n"),
     "  vuzuzod-cli check-points trip.txt\n",
     nullptr},
    {Command::Dump, "dump", 1, "OUT", false, false, true, true,
     N_("write the simulated device's whole memory to a file"),
     N_("Writes the memory of the simulated VUZUZOD to OUT (which must not exist): the\n"
     "firmware page (32,768 bytes), the seven database pages (7 x 32,768 bytes) and\n"
     "the user point area (8,192 bytes), in that order: 270,336 bytes.\n"),
     nullptr,
     "  vuzuzod-cli --simulate dev.state dump memory.bin\n",
     nullptr},
    {Command::Convert, "convert", 2, "IN OUT", false, false, false, false,
     N_("change a point file into another kind, without a device"),
     N_("Reads IN and writes its points to OUT (which must not exist), each in the kind\n"
     "its name gives: .txt a user point file; .gpx, .kml, .kmz, .geojson, .csv, .ov2 map files.\n"
     "IN may also be a database file (.MDB, or a text-form file with --database):\n"
     "its points, as the database upgrade would send them. Map files come back to\n"
     "the same bytes they were made from.\n"),
     N_("  --database          read IN as a database file (text form .txt, or .MDB)\n"
     "  --leave-out         write the points a map can show and leave out the others\n"
     "                      (by default such a point refuses the whole file)\n"
     "  --attributes A,B    the attribute bytes (0-255) of map points that have none\n"
     "                      (default 0,0)\n"
     "  --csv-style poi     write a .csv OUT without a header row, longitude first,\n"
     "                      as POI files have it (default: header)\n"
     "  --database-stamp \"YYYY-MM-DD hh:mm:ss\"\n"
     "                      write OUT (.txt) as a text-form database with this version\n"
     "                      stamp, for the System Data upgrade (years 2000-2099)\n"),
     "  vuzuzod-cli convert backup.txt backup.gpx\n"
     "  vuzuzod-cli convert edited.kml trip.txt\n"
     "  vuzuzod-cli convert points.MDB database.kml\n"
     "  vuzuzod-cli convert places.gpx places-db.txt --database-stamp \"2026-12-13 08:30:00\"\n",
     nullptr},
    {Command::Replug, "replug", 0, "", false, false, true, true,
     N_("unplug and plug the simulated device again"),
     N_("Returns the simulated VUZUZOD to user data mode, as re-plugging the real\n"
     "device does after a firmware or database upgrade. Its memory stays.\n"),
     nullptr,
     "  vuzuzod-cli --simulate dev.state replug\n",
     nullptr},
    {Command::List, "list", 0, "", false, false, false, false,
     N_("list every VUZUZOD attached"),
     N_("Prints one line per VUZUZOD attached: its number (counted from 1), the USB\n"
     "port it is plugged in (Linux: the port chain such as 1-2.3; Windows: the\n"
     "location Windows gives), its serial number when it has one, its path, its\n"
     "mode, and whether it can be opened (with a hint about the udev rule when it\n"
     "cannot). The number, port:PORT or the path picks a device with --device; the\n"
     "port stays the same when the device is re-plugged into it, the path may not.\n"
     "Exits with 3 when there is none.\n"),
     nullptr,
     "  vuzuzod-cli list\n"
     "  vuzuzod-cli --device port:1-2.3 read-points backup.txt\n"
     "  vuzuzod-cli --simulate a.state --simulate b.state list --json\n",
     nullptr},
    {Command::Doctor, "doctor", 0, "", false, false, false, false,
     N_("tell why no VUZUZOD can be used, and what helps"),
     N_("Looks at every VUZUZOD on USB, below HID: whether it is there at all, whether\n"
     "a driver took it, whether this user may open it (on Linux: the udev rule, the\n"
     "group that may open it, the seat), whether Windows switched it off or holds a\n"
     "problem code for it, its mode, and whether another program's job holds it.\n"
     "Prints what it found and what helps. Exits with 0 only when a VUZUZOD is\n"
     "ready, 3 when none is on USB, 1 when one is there but cannot be used.\n"),
     nullptr,
     "  vuzuzod-cli doctor\n"
     "  vuzuzod-cli doctor --json\n",
     nullptr},
};

// A count of points: 1 or more, in decimal digits; "all" for every point.
bool ParseLast(const std::string& value, std::string* last, std::string* error) {
    // Only these two spellings mean every point. Both are stored as "ALL", the value CheckFits and
    // OneDeviceArguments treat as no --last. Other cases, such as "All", fall to the digit test
    // below and are refused.
    if (value == "all" || value == "ALL") {
        *last = "ALL";
        return true;
    }
    // At most five digits keeps std::stoul far from overflow, so it cannot throw here. The value
    // is kept as the text given, leading zeros included ("010" stays "010"), and no upper bound is
    // set here.
    bool digits = !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoul(value) == 0) {
        *error = plat::Tr("--last needs a number of points from 1, or ALL");
        return false;
    }
    *last = value;
    return true;
}

// write-points --first: 1 up to the area's 819 points, in decimal digits.
bool ParseFirst(const std::string& value, std::uint16_t* first, std::string* error) {
    // Three digits at most, so std::stoul cannot throw. Anything that is not all digits becomes 0
    // and is refused by the same test as 0 itself. For example, "007" gives 7 and "820" is
    // refused.
    bool digits = !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long n = digits ? std::stoul(value) : 0;
    if (n == 0 || n > 819) {
        *error = plat::Tr("--first needs a number of points from 1 to 819");
        return false;
    }
    *first = static_cast<std::uint16_t>(n);
    return true;
}

// --jobs and --retry: a small count in decimal digits, from `least`.
bool ParseCount(const std::string& value, const char* option, int least, int* count, std::string* error) {
    // Text that is not all digits gives -1, which is below every `least` in use (0 for --retry, 1
    // for --jobs), so it gets the same range message. Three digits cannot pass 999; the bound is
    // there to name the range in the message.
    bool digits = !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(value) : -1;
    if (n < least || n > 999) {
        *error = console::Format(plat::Tr("%s needs a number from %d to 999"), option, least);
        return false;
    }
    *count = n;
    return true;
}

// Two bytes, "A,B", each 0-255 in decimal.
bool ParseAttributes(const std::string& value, Options* o, std::string* error) {
    unsigned a = 0, b = 0;
    char rest = 0;
    // sscanf must match exactly two numbers. A character after the second fills `rest` and makes
    // the count 3, so "1,2x" is refused. %3u reads at most three digits, so "1000,0" stops before
    // the comma and matches only one. The character test refuses what %u would let through, such
    // as spaces or a sign ("-1,2").
    if (std::sscanf(value.c_str(), "%3u,%3u%c", &a, &b, &rest) != 2 || a > 255 || b > 255 ||
        value.find_first_not_of("0123456789,") != std::string::npos) {
        *error = plat::Tr("--attributes needs two bytes from 0 to 255, as A,B");
        return false;
    }
    // Both bytes are stored only after the whole value has passed.
    o->attribute1 = static_cast<std::uint8_t>(a);
    o->attribute2 = static_cast<std::uint8_t>(b);
    return true;
}

// ParseOptions calls this last, with o.spec set. The checks run in order and the first that fails
// gives the only message, so a line with several misfits names just one of them.
bool CheckFits(const Options& o, std::string* error) {
    const CommandSpec& s = *o.spec;
    auto refuse = [&](const char* option) {
        // TRANSLATORS: an option, then a command: "--last does not go with status".
        *error = console::Format(plat::Tr("%s does not go with %s"), option, s.name);
        return false;
    };
    // A value of "ALL" means no --last was given, so this refuses --last only on a command whose
    // entry does not take it.
    if (o.last != "ALL" && !s.takesLast) return refuse("--last");
    if (o.first && s.command != Command::WritePoints) return refuse("--first");
    if (o.image && !s.takesImage) return refuse("--image");
    // Only a command that saves a file has one to replace.
    const bool saves = s.command == Command::ReadPoints || s.command == Command::Dump ||
                       s.command == Command::Convert || o.image || o.exportTo;
    // Only a command or option that saves a file can take --force: read-points, dump, convert,
    // --image and --export.
    if (o.force && !saves) return refuse("--force");
    // Dump and replug, the entries flagged to need --simulate, are refused without a state file.
    if (s.needsSimulate && o.simulate.empty()) {
        *error = console::Format(plat::Tr("%s needs --simulate STATE"), s.name);
        return false;
    }
    const bool converting = s.command == Command::Convert;
    // --database and --database-stamp go with convert only. --leave-out also goes with
    // check-database, and --export goes with check-database alone.
    if (!converting && o.database) return refuse("--database");
    if (!converting && o.leaveOut && s.command != Command::CheckDatabase) return refuse("--leave-out");
    if (o.exportTo && s.command != Command::CheckDatabase) return refuse("--export");
    // --csv-style goes with convert, with read-points, or with --export. --export has already been
    // held to check-database above, so that is the third case.
    if (o.poiCsv && !converting && s.command != Command::ReadPoints && !o.exportTo) return refuse("--csv-style");
    if (o.databaseStamp && !converting) return refuse("--database-stamp");
    // A file command reaches no device; these name one, and would do nothing.
    const bool looks = s.command == Command::List || s.command == Command::Doctor;
    // List and doctor are not device commands either, but they do look at devices. They are
    // handled below: list keeps --trace for its status queries, and doctor refuses it.
    if (!s.onDevice && !looks) {
        if (o.device) return refuse("--device");
        if (o.all) return refuse("--all");
        if (o.trace) return refuse("--trace");
    }
    // When both are given this names --all; the pair would be refused next in any case.
    if (looks && (o.device || o.all)) return refuse(o.all ? "--all" : "--device");
    if (s.command == Command::Doctor && o.trace) return refuse("--trace");
    if (o.all && o.device) {
        *error = plat::Tr("--all and --device go one without the other");
        return false;
    }
    // Dump and replug never run with --all.
    if (o.all && (s.command == Command::Dump || s.command == Command::Replug)) return refuse("--all");
    // --output is the per-device file pattern. Without --all it is refused, with a hint to give
    // the file after the command; with --all only read-points takes it.
    if (o.outputPattern && !o.all) {
        *error = plat::Tr(
            "--output names one file per device and goes with --all; give one device's file after the command");
        return false;
    }
    if (o.outputPattern && s.command != Command::ReadPoints) return refuse("--output");
    // o.retry holds the count itself, so --retry 0 counts as not given here and passes without
    // --all.
    if ((o.jobs || o.retry) && !o.all) return refuse(o.jobs ? "--jobs" : "--retry");
    if (o.all && s.command == Command::ReadPoints && !o.outputPattern) {
        // Every device's points would go into one file, and only the first would get there.
        *error = plat::Tr("read-points --all would save every device's points to one file; name one per device with "
                          "--output PATTERN (with {index}, {serial} or {port})");
        return false;
    }
    // Any command whose file is - would have every device read the same stdin, which can be read
    // only once.
    if (o.all && o.file == "-") {
        *error = plat::Tr("--all reads stdin once for every device; give a file");
        return false;
    }
    // read-points - and --image - both write data to stdout, where the JSON object goes too.
    if (o.json && ((s.command == Command::ReadPoints && o.file == "-") || (o.image && *o.image == "-"))) {
        *error = plat::Tr("--json and - both want stdout; give a file");
        return false;
    }
    // Only - is refused here. The rule that the trace file must not exist yet is checked when
    // StartTrace makes it.
    if (o.trace && *o.trace == "-") {
        *error = plat::Tr("--trace needs a file (stdout carries the program's own output)");
        return false;
    }
    return true;
}

// The option parser's own words, in English: our sentence in the owner's
// language goes before them; in English they stand as they are.
std::string ParserError(const CLI::ParseError& e) {
    // LanguageCode gives the language chosen for messages. In English, the parser's own text is
    // the whole message.
    if (std::strcmp(plat::LanguageCode(), "en") == 0) return e.what();
    // TRANSLATORS: %s is the option parser's detail, in English, such as "--last: 1 required TEXT missing".
    const char* sentence = N_("an option is given without the value it needs (%s)");
    // The sentence is chosen by the exception's type: a value the option cannot convert, a wrong
    // number of values (ArgumentMismatch, which keeps the default sentence), or anything else. N_
    // only marks the three for translation; Tr below translates the chosen one.
    if (dynamic_cast<const CLI::ConversionError*>(&e))
        // TRANSLATORS: %s is the option parser's detail, in English, such as "Could not convert: --all = x".
        sentence = N_("an option is given a value it does not take (%s)");
    else if (!dynamic_cast<const CLI::ArgumentMismatch*>(&e))
        // TRANSLATORS: %s is the option parser's detail, in English.
        sentence = N_("the command line cannot be read (%s)");
    return console::Format(plat::Tr(sentence), e.what());
}

// Options that take a value refuse an empty one, as a missing one.
bool CheckValue(const CLI::Option* option, const std::string& value, std::string* error) {
    // An option that was not given passes. One given with an empty value, such as "--last=", is
    // refused with the option's name.
    if (option->count() == 0 || !value.empty()) return true;
    *error = console::Format(plat::Tr("%s needs a value"), option->get_name().c_str());
    return false;
}

}  // namespace

const std::vector<CommandSpec>& Commands() { return kCommands; }

// An exact, case-sensitive match on the name. An unknown name gives nullptr, which ParseOptions
// turns into the unknown-command message.
const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& spec : kCommands)
        if (name == spec.name) return &spec;
    return nullptr;
}

// Runs on the raw argv before ParseOptions, so the language can be chosen before any message is
// made. Both "--language CODE" and "--language=CODE" count and the last one wins. Nothing after
// "--" is looked at, and a bare --language at the very end is ignored here. The result points into
// argv, or is nullptr when no language is given.
const char* LanguageOption(int argc, char** argv) {
    const char* code = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) code = argv[++i];
        else if (std::strncmp(argv[i], "--language=", 11) == 0) code = argv[i] + 11;
    }
    return code;
}

// The options are the same for every command and may stand anywhere on the
// line: each command's own parser passes what it does not know to the
// program's. Which option goes with which command is checked after, in our
// own words; so is the number of arguments. The help is our own text.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    // The program's own -h flag takes the place of CLI11's help flag, so -h only sets o->help.
    // allow_extras keeps unknown words in remaining() instead of failing the parse; they are
    // judged below.
    CLI::App app{"", "vuzuzod-cli"};
    app.set_help_flag();
    app.allow_extras();
    // Valued options land in these local strings first and reach Options only after the checks
    // below.
    std::string last, image, exportTo, stamp, attributes, device, trace, csvStyle;
    std::string first, output, jobs, retry, language;
    app.add_flag("-h,--help", o->help);
    app.add_flag("-V,--version", o->version);
    app.add_flag("-y,--yes", o->yes);
    app.add_flag("--force", o->force);
    app.add_flag("-q,--quiet", o->quiet);
    app.add_flag("--json", o->json);
    app.add_flag("--all", o->all);
    app.add_flag("--database", o->database);
    app.add_flag("--leave-out", o->leaveOut);
    // The order of this list matters. The chained choice and the valued[i] checks further down
    // find each option's string by its index in it.
    std::vector<CLI::Option*> valued = {
        app.add_option("--last", last),
        app.add_option("--image", image),
        app.add_option("--export", exportTo),
        app.add_option("--database-stamp", stamp),
        app.add_option("--attributes", attributes),
        app.add_option("--device", device),
        app.add_option("--trace", trace),
        app.add_option("--csv-style", csvStyle),
    };
    // With TakeLast, an option given twice keeps its later value.
    CLI::Option* firstOption = app.add_option("--first", first)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* outputOption = app.add_option("--output", output)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* jobsOption = app.add_option("--jobs", jobs)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* retryOption = app.add_option("--retry", retry)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Each --simulate takes exactly one value and may be repeated; every value is added to
    // o->simulate.
    CLI::Option* simulate = app.add_option("--simulate", o->simulate)->allow_extra_args(false);
    // Chosen before the parse (LanguageOption); here only checked for a value.
    CLI::Option* languageOption = app.add_option("--language", language)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    for (CLI::Option* option : valued) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    std::vector<std::string> helpTopic;
    // The help subcommand collects any number of words, so that more than one can be refused in
    // the program's own message.
    CLI::App* help = app.add_subcommand("help");
    help->add_option("command", helpTopic);
    std::vector<std::pair<const CommandSpec*, CLI::App*>> commands;
    std::vector<std::string> positional;
    // Each command's subcommand drops its own help flag and falls through to the program's
    // options, so options may stand before or after it. All the subcommands share one positional
    // vector, which works because at most one subcommand may be given.
    for (const CommandSpec& spec : kCommands) {
        CLI::App* command = app.add_subcommand(spec.name);
        command->set_help_flag();
        command->fallthrough();
        command->add_option("arguments", positional);
        commands.emplace_back(&spec, command);
    }
    app.require_subcommand(0, 1);
    try {
        // Any CLI11 parse failure becomes one message in the program's words.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        *error = ParserError(e);
        return false;
    }
    // A leftover that starts with '-' is an option nobody registered. A lone "-" is the stdin or
    // stdout argument and stays a positional, and an empty word passes too.
    for (const std::string& extra : app.remaining()) {
        if (!extra.empty() && extra[0] == '-' && extra != "-") {
            *error = console::Format(plat::Tr("unknown option %s"), extra.c_str());
            return false;
        }
    }
    std::vector<std::string> remaining = app.remaining();

    // "help COMMAND" sets the spec for that command's help and returns before any other check.
    // "help" alone leaves spec null, which gives the program's help.
    if (help->parsed()) {
        o->help = true;
        if (helpTopic.size() > 1) {
            *error = plat::Tr("help takes one command");
            return false;
        }
        if (!helpTopic.empty()) {
            o->spec = FindCommand(helpTopic[0]);
            if (!o->spec) {
                *error = console::Format(plat::Tr("unknown command %s"), helpTopic[0].c_str());
                return false;
            }
        }
        return true;
    }
    for (const auto& [spec, command] : commands)
        if (command->parsed()) o->spec = spec;
    // When no command was parsed, a leftover word is reported as an unknown command. --help or
    // --version alone makes a complete line.
    if (!o->spec) {
        if (!remaining.empty()) {
            *error = console::Format(plat::Tr("unknown command %s"), remaining[0].c_str());
            return false;
        }
        if (o->help || o->version) return true;
        *error = plat::Tr("no command given");
        return false;
    }
    // "COMMAND --help" returns here with the spec set, before any values, arguments or
    // combinations are checked.
    if (o->help) return true;
    // Words the subcommand did not take count as its arguments as well.
    positional.insert(positional.end(), remaining.begin(), remaining.end());

    // Each option's string is found by its position in valued. A new valued option must be added
    // to the list and to this chain at the same place.
    for (CLI::Option* option : valued) {
        const std::string& value = option == valued[0]   ? last
                                   : option == valued[1] ? image
                                   : option == valued[2] ? exportTo
                                   : option == valued[3] ? stamp
                                   : option == valued[4] ? attributes
                                   : option == valued[5] ? device
                                   : option == valued[6] ? trace
                                                         : csvStyle;
        if (!CheckValue(option, value, error)) return false;
    }
    if (languageOption->count() && !CheckValue(languageOption, language, error)) return false;
    // The first empty state name ends the parse with CheckValue's message. CheckValue returns
    // false here because --simulate was given.
    for (const std::string& state : o->simulate)
        if (state.empty()) return CheckValue(simulate, state, error);
    // count() tells whether the option was given; only then is its value checked and parsed.
    if (firstOption->count() && (!CheckValue(firstOption, first, error) || !ParseFirst(first, &o->first, error)))
        return false;
    if (outputOption->count()) {
        // The pattern is checked by CheckOutputPattern before it is kept.
        if (!CheckValue(outputOption, output, error) || !CheckOutputPattern(output, error)) return false;
        o->outputPattern = output;
    }
    int jobCount = 0;
    if (jobsOption->count()) {
        if (!CheckValue(jobsOption, jobs, error) || !ParseCount(jobs, "--jobs", 1, &jobCount, error)) return false;
        o->jobs = static_cast<std::size_t>(jobCount);
    }
    if (retryOption->count()) {
        // --retry may be 0, while --jobs needs at least 1.
        if (!CheckValue(retryOption, retry, error) || !ParseCount(retry, "--retry", 0, &o->retry, error)) return false;
    }
    // --last, --attributes and --csv-style are parsed here. The other valued options are stored as
    // typed, since an empty value was already refused above.
    if (valued[0]->count() && !ParseLast(last, &o->last, error)) return false;
    if (valued[1]->count()) o->image = image;
    if (valued[2]->count()) o->exportTo = exportTo;
    if (valued[3]->count()) o->databaseStamp = stamp;
    if (valued[4]->count() && !ParseAttributes(attributes, o, error)) return false;
    if (valued[5]->count()) o->device = device;
    if (valued[6]->count()) o->trace = trace;
    if (valued[7]->count()) {
        // Only these two words are taken, exactly as written. "header" sets poiCsv to false.
        if (csvStyle != "poi" && csvStyle != "header") {
            *error = plat::Tr("--csv-style needs header or poi");
            return false;
        }
        o->poiCsv = csvStyle == "poi";
    }

    // read-points with --output takes no argument. For example, "--all --output 'b-{index}.txt'
    // read-points x.txt" has one given and none wanted, and gets the message that names --output.
    // Any other mismatch gets a message built from the command's own argument count.
    std::size_t given = positional.size();
    // With --output the pattern names the files: read-points takes none.
    const int wanted = o->outputPattern && o->spec->command == Command::ReadPoints ? 0 : o->spec->arguments;
    if (o->outputPattern && given == 1 && wanted == 0) {
        *error = plat::Tr("read-points takes its files from --output; give no file after it");
        return false;
    }
    if (given != static_cast<std::size_t>(wanted)) {
        // TRANSLATORS: a command, then the names of its arguments as the usage line has them.
        *error = o->spec->arguments == 2   ? console::Format(plat::Tr("%s needs two arguments, %s"), o->spec->name,
                                                             o->spec->argument)
                 : o->spec->arguments == 1 ? console::Format(plat::Tr("%s needs one argument, %s"), o->spec->name,
                                                             o->spec->argument)
                                           : console::Format(plat::Tr("%s takes no argument"), o->spec->name);
        return false;
    }
    // The first argument goes to file, and convert's second (OUT) goes to output.
    if (given) o->file = positional[0];
    if (given > 1) o->output = positional[1];
    return CheckFits(*o, error);
}

// The arguments for running one command on one device: the command, its arguments, and --yes,
// --force, --quiet, --json, --last and --first, each only when set. No other option goes into the
// list. --last is left out at "ALL" and --first at 0, their values when not given.
std::vector<std::string> OneDeviceArguments(const Options& o) {
    std::vector<std::string> args = {o.spec->name};
    if (o.spec->arguments) args.push_back(o.file);
    if (o.spec->arguments > 1) args.push_back(o.output);
    if (o.yes) args.push_back("--yes");
    if (o.force) args.push_back("--force");
    if (o.quiet) args.push_back("--quiet");
    if (o.json) args.push_back("--json");
    if (o.last != "ALL") args.insert(args.end(), {"--last", o.last});
    if (o.first) args.insert(args.end(), {"--first", std::to_string(o.first)});
    return args;
}

namespace {

// An option of the program's help: its form, as typed, with the space
// that puts its description in the column (or on the next line), and the
// description's lines, which continue in that column.
struct OptionHelp {
    // The form as typed, padded with spaces to the description column. A form wider than the
    // column that has no trailing space gets its description on the next line.
    const char* form;
    // Marked with N_ and translated when printed.
    const char* description;
};

// A newline followed by 21 spaces: the 2-space indent plus the 19 columns of a padded form, where
// descriptions start.
constexpr const char* kNextLine = "\n                     ";

// In the order the help prints them. Each form is printed as it stands, and the later lines of its
// description are indented to the same 21 columns.
const OptionHelp kOptionHelp[] = {
    {"--simulate STATE   ",
     N_("use the simulated VUZUZOD kept in the file STATE instead of a\n"
        "real device (created when missing: user data mode, no points);\n"
        "given again, each file is one more device on the simulated bus,\n"
        "with the path sim:STATE")},
    {"--device N|port:PORT|PATH", N_("run on this device: its number in 'list' (counted from 1),\n"
                                     "the USB port it is plugged in, or its path")},
    {"--all              ", N_("run on every VUZUZOD attached at once, one process each;\n"
                               "exits with 1 when any failed, naming it, after a table of\n"
                               "each device's outcome, tries and seconds; a question is\n"
                               "asked once for all of them")},
    {"--output PATTERN   ", N_("--all read-points: each device's file, with {index} (its\n"
                               "number, from 1), {serial} and {port} in PATTERN")},
    {"--jobs N           ", N_("--all: at most N devices at once, in their order")},
    {"--retry N          ", N_("--all: try a device that failed up to N times more, once\n"
                               "it is back (waited for up to 60 s; re-plug it if needed)")},
    {"--trace FILE       ", N_("write every HID report sent and received to FILE (new), one\n"
                               "line each: microseconds since start, direction (out: output\n"
                               "report sent; feature: feature report received; in: input\n"
                               "report received), length, bytes in hex. Made for every\n"
                               "command, also one that found no device. With --all each\n"
                               "device's trace goes to FILE.N-PORT, N its number in 'list';\n"
                               "list puts each device's status query in FILE, one after the\n"
                               "other (with several, each after a line '# device N PATH')")},
    {"-y, --yes          ", N_("answer every confirmation with OK (does nothing where\n"
                               "nothing is asked)")},
    {"--force            ", N_("replace a file to save that is there already: the new file\n"
                               "is written beside it and takes its place only when whole")},
    {"-q, --quiet        ", N_("print errors only")},
    {"--json             ", N_("print one JSON object on stdout (see below)")},
    {"--last N           ", N_("read-points: save only the last N points")},
    {"--first N          ", N_("write-points: write only the first N points of the file")},
    {"--image OUT        ", N_("check-*: write the bytes the device would receive")},
    {"--database, --leave-out, --attributes A,B   ", N_("convert: see convert --help")},
    {"--csv-style poi    ", N_("read-points, convert, --export: a .csv without a header\n"
                               "row, longitude first, as POI files have it")},
    {"-h, --help         ", N_("this help; COMMAND --help for a command's own")},
    {"-V, --version      ", N_("the program's version")},
    {"--language CODE    ", N_("speak this language (nl, de, es, fr, it, ca; en: English)\n"
                               "instead of VUZUZOD_LANGUAGE's or the system's")},
};

// What --json gives for each command: the names are the object's own and
// stay as they are; what is in parentheses is said to the reader.
const char* const kJsonHelp[] = {
    N_("every object: command, ok (true/false), exitCode (number), message (the\n"
       "last line, or the error)"),
    N_("status: device (path), linked (true/false), mode (\"user data\", \"upgrade\",\n"
       "\"unknown\", \"busy\": another program's job has it), modeCode (number)"),
    N_("list: devices [{index (from 1), port, serial, path, openable, mode, modeCode,\n"
       "hint}]"),
    N_("doctor: trouble (ready, not-found, cannot-list, no-driver, disabled,\n"
       "driver-problem, no-permission, cannot-open, other-mode, busy), advice,\n"
       "devices [{index, port, serial, path, trouble, modeCode, advice}]"),
    N_("firmware: device, file, version {major, minor}, language"),
    N_("database: device, file, dbVersion (number, as check-database gives it),\n"
       "shown (the version line the job showed)"),
    N_("read-points: device, file, points, leftOut"),
    N_("write-points: device, file, points, total, capacity"),
    N_("erase-points: device, total, capacity"),
    N_("dump: device, file"),
    N_("replug: device"),
    N_("check-firmware: file, version {major, minor}, language, imageBytes, image\n"
       "(OUT of --image)"),
    N_("check-database: file, dbVersion, stamp, sectors [7 record counts], records,\n"
       "image, export (MAP of --export)"),
    N_("check-points: file, points, image"),
    N_("convert: file, output, points"),
    N_("--all, in place of the command's own: devices [{index, port, path, exitCode,\n"
       "tries, seconds, result (that device's object)}], failed [paths]"),
};

// Columns on the terminal: the bytes that continue a UTF-8 character take none.
std::size_t Columns(const std::string& text) {
    // One column for each byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" in two
    // bytes is one column. A character that takes two columns on a terminal still counts as one.
    std::size_t columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++columns;
    return columns;
}

// Each line of a translated text after its first, set in by `indent`: the
// translator breaks the lines, the program keeps the columns. A line wider
// than `width` (wider than any English one) is broken once more at a space.
std::string Indented(const char* text, const char* indent, std::size_t width) {
    // For example, take width 60 and a 70-column ASCII line. The scan stops past column 61, so cut
    // is the last space at index 60 or before. The part before it, at most 60 columns, is written,
    // then a newline and the indent. The rest, without that space, is measured again.
    std::string out;
    const std::string all = text;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        while (Columns(line) > width) {
            std::size_t cut = std::string::npos;
            for (std::size_t i = 0, columns = 0; i < line.size(); ++i) {
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
                if (columns > width + 1) break;
                if (line[i] == ' ') cut = i;
            }
            // With no space within reach, or one only at the very start, the line is left as it
            // is, wider than width.
            if (cut == std::string::npos || cut == 0) break;
            out += line.substr(0, cut) + "\n" + indent;
            line.erase(0, cut + 1);
        }
        out += line;
        // The indent follows a newline only when more text comes, so a text that ends in a newline
        // does not end in spaces.
        if (end < all.size()) {
            out += '\n';
            if (end + 1 < all.size()) out += indent;
        }
        start = end + 1;
    }
    return out;
}

// The widest line of each part of the help in English: a translation may
// take as much room, and is broken where it takes more.
constexpr std::size_t kSummaryWidth = 60;
constexpr std::size_t kOptionWidth = 63;
constexpr std::size_t kJsonWidth = 77;

}  // namespace

// The usage's %s is filled with the command line, which stays untranslated, so the translated
// format must keep that %s.
void PrintProgramHelp() {
    // TRANSLATORS: the start of the help; what follows it is the command line as typed.
    std::printf(plat::Tr("Usage: %s\n"),
                "vuzuzod-cli [--simulate STATE]... [--device PATH | --all] COMMAND [ARGUMENT] [OPTIONS]");
    std::printf("\n%s\n", plat::Tr("Services a VUZUZOD point alerter over USB: firmware and point database\n"
                                   "upgrades, and reading, writing and erasing its user points. Every command\n"
                                   "runs the same job as the button of the same name in vuzuzod-toolbox."));
    std::printf("\n%s\n", plat::Tr("Commands:"));
    // The usage is padded to 26 columns, so a summary's later lines are set in by 29 spaces to
    // stay in its column.
    for (const CommandSpec& s : kCommands) {
        std::string usage = std::string(s.name) + (s.arguments ? std::string(" ") + s.argument : "");
        std::printf("  %-26s %s\n", usage.c_str(),
                    Indented(plat::Tr(s.summary), "                             ", kSummaryWidth).c_str());
    }
    std::printf("\n%s\n", plat::Tr("Options (any command takes them):"));
    for (const OptionHelp& option : kOptionHelp) {
        // A form longer than 19 characters that does not end in a space gets its description on
        // the next line; "--device N|port:PORT|PATH" is one such form. The long "--database,
        // --leave-out, --attributes A,B" form ends in spaces and keeps its description on the same
        // line.
        const bool ownLine = std::strlen(option.form) > 19 && option.form[std::strlen(option.form) - 1] != ' ';
        std::printf("  %s%s%s\n", option.form, ownLine ? kNextLine : "",
                    Indented(plat::Tr(option.description), "                     ", kOptionWidth).c_str());
    }
    std::printf("\n%s\n", plat::Tr("Paths are used as given; - is stdout for read-points and --image, stdin for\n"
                                   "write-points and the check commands."));
    std::printf("\n%s\n", plat::Tr("Messages and progress go to stderr; a job's last line says what was done. A\n"
                                   "question is asked on the terminal; without one, it is answered Cancel unless\n"
                                   "--yes is given. Several devices attached and no --device or --all: a job is\n"
                                   "refused and the devices are listed."));
    // TRANSLATORS: JSON's names and values stay in English: a program reads them.
    std::printf("\n%s\n", plat::Tr("JSON (--json): one object per run on stdout (none for wrong usage, exit 2).\n"
                                   "Every field listed for its command is in it, also when the run fails; a value\n"
                                   "the run did not get to (no device, a refused file, a job that did not end\n"
                                   "well) is null."));
    // Each first line starts after two spaces and its later lines after four, so they are set in
    // under the command's name.
    for (const char* fields : kJsonHelp) std::printf("  %s\n", Indented(plat::Tr(fields), "    ", kJsonWidth).c_str());
    // Said where the help is not in English: the object is, whatever the language.
    if (std::strcmp(plat::LanguageCode(), "en") != 0)
        std::printf("%s\n", plat::Tr("With --json the run speaks English, in the object and on stderr alike: a\n"
                                      "program that reads them finds the same words in every language."));
    std::printf("\n%s\n", plat::Tr("Exit codes: 0 done, 1 the job failed or was refused, 2 wrong usage,\n"
                                   "3 no VUZUZOD found (vuzuzod-cli doctor tells why)."));
    std::printf("\n%s\n", plat::Tr("Examples:"));
    // The examples are command lines and are printed untranslated.
    std::printf(
        "  vuzuzod-cli status\n"
        "  vuzuzod-cli read-points backup.txt\n"
        "  vuzuzod-cli firmware new.hex --yes\n"
        "  vuzuzod-cli list\n"
        "  vuzuzod-cli doctor\n"
        "  vuzuzod-cli --device 2 read-points backup.txt\n"
        "  vuzuzod-cli --device port:1-2.3 status\n"
        "  vuzuzod-cli --all firmware new.hex --yes\n"
        "  vuzuzod-cli --all --jobs 4 --retry 1 --output 'backup-{index}.gpx' read-points\n"
        "  vuzuzod-cli --json status\n"
        "  vuzuzod-cli --trace trace.txt write-points trip.txt\n"
        "  vuzuzod-cli check-database points.MDB --image sectors.bin\n"
        "  vuzuzod-cli convert backup.txt backup.gpx\n"
        "  vuzuzod-cli --simulate dev.state write-points trip.gpx\n");
}

// Prints the command's usage, summary and longer text, which ends in its own newline, then its
// option lines when it has any, and its examples.
void PrintCommandHelp(const CommandSpec& s) {
    const std::string usage = "vuzuzod-cli [--simulate STATE] " + std::string(s.name) +
                              (s.arguments ? std::string(" ") + s.argument : "");
    std::printf(plat::Tr("Usage: %s\n"), usage.c_str());
    std::printf("\n%s\n\n%s", plat::Tr(s.summary), plat::Tr(s.about));
    if (s.optionLines) std::printf("\n%s\n%s", plat::Tr("Options:"), plat::Tr(s.optionLines));
    std::printf("\n%s\n", plat::Tr("Examples:"));
    // Only an entry with a note has its examples passed through printf, which fills their %s with
    // the translated note. The others go out through fputs, so any % in them is printed as it is.
    if (s.exampleNote)
        std::printf(s.examples, plat::Tr(s.exampleNote));
    else
        std::fputs(s.examples, stdout);
}

}  // namespace cli
