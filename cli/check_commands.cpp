/*
 * Runs the three check commands, which parse a firmware hex, a database or a user point file as
 * the device jobs would, print what they found and can write the bytes a job would send.
 * RunCheckCommand stages the input, a path or stdin, through StreamFiles, configures the console
 * answers with its path and dispatches to CheckFirmware, CheckDatabase or CheckPoints. Each check
 * fills report->fields for the JSON form and report->line for the summary, then ends in
 * WriteImage, which may add the image path to both; Finish turns the report and code into the
 * result.
 */
#include "cli/check_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/convert_command.h"
#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "cli/output_file.h"
#include "cli/std_streams.h"
#include "core/app_state.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/translation.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"

namespace cli {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The check's result on stdout: the lines a person reads, unless the JSON
// object or --quiet takes their place.
struct Printer {
    const Options& options;
    // The format attribute numbers the format as argument 2 because of the implicit this, letting
    // the compiler check the arguments against it.
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
        if (options.json || options.quiet) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(stdout, format, args);
        va_end(args);
    }
};

int WriteImage(const Options& options, const Bytes& image, Report* report) {
    // Stdout is flushed first, whether or not an image is asked for, so the printed lines are out
    // before any file is written.
    std::fflush(stdout);
    if (!options.image) return kExitDone;
    // A failed write fails the whole check and leaves the image field and clause out of the
    // report.
    if (!WriteNewOutputFile(*options.image, image, options.force)) return kExitFailed;
    report->fields["image"] = *options.image;
    // TRANSLATORS: a clause added to "Checked FILE: ..." after a semicolon: the image's size in bytes, then a path.
    report->line += console::Format(plat::Tr("; wrote its %s-byte image to %s"), std::to_string(image.size()).c_str(),
                                    Shown(*options.image).c_str());
    return kExitDone;
}

int CheckFirmware(const Options& options, const std::string& path, Report* report) {
    auto image = std::make_unique<vz::FirmwareImage>();
    if (!vz::LoadFirmwareImage(path.c_str(), *image)) return kExitFailed;
    // The version byte holds the major in its high nibble and the minor in its low one: 0x31 reads
    // 3.1.
    const int version = image->bytes[vz::kVersionOffset];
    const char* language = vz::LanguageName(image->bytes[vz::kLanguageOffset]);
    Printer print{options};
    // The version as the upgrade shows it, in its words.
    const char* versionLine = "Software Version : %d.%d";
    print("%s\n", console::Format(plat::Tr(versionLine), version >> 4, version & 0x0F).c_str());
    print(plat::Tr("Language : %s\n"), language);
    print(plat::Tr("Image : %u bytes for page 0\n"), static_cast<unsigned>(vz::kFirmwareImageSize));
    report->fields["version"] = {{"major", version >> 4}, {"minor", version & 0x0F}};
    report->fields["language"] = language;
    report->fields["imageBytes"] = vz::kFirmwareImageSize;
    report->line = console::Format(plat::Tr("Checked %s: firmware %d.%d %s, as the upgrade would send it"),
                                   options.file.c_str(), version >> 4, version & 0x0F, language);
    return WriteImage(options, Bytes(image->bytes, image->bytes + vz::kFirmwareImageSize), report);
}

int CheckDatabase(const Options& options, Report* report) {
    // The file is chosen as the job chooses it, so that its form follows
    // the extension in the same way.
    char szFile[vz::kDatabasePathSize];
    char FileExt[vz::kFileExtSize];
    // No path is passed here: the selection is answered from the console answers RunCheckCommand
    // configured, and it also yields the extension that picks the header's form.
    if (!vz::SelectDatabaseFile(szFile, FileExt)) return kExitFailed;
    vz::TextFile file = vz::OpenDatabaseFile(szFile);
    if (!file) return kExitFailed;
    vz::DatabaseHeader header;
    switch (vz::ReadDatabaseHeader(file.get(), FileExt, &header)) {
        case vz::HeaderOutcome::Ok: break;
        // An unknown form fails with no message here; a bad header names the file first.
        case vz::HeaderOutcome::UnknownForm: return kExitFailed;
        case vz::HeaderOutcome::BadHeader: vz::ShowBadDatabaseHeader(szFile); return kExitFailed;
    }
    auto db = std::make_unique<vz::SystemDatabase>();
    if (!vz::PackSystemDatabase(file.get(), header, db.get())) {
        return kExitFailed;
    }
    Printer print{options};
    // TRANSLATORS: db_ver is the stamp's own name; then its day, month, year and time.
    print(plat::Tr("db_ver : 0x%08X (%02d/%02d/%04d - %02d:%02d:%02d)\n"), static_cast<unsigned>(db->db_ver),
          header.day,
          header.month, 2000 + header.year, header.hour, header.minute, header.second);
    unsigned total = 0;
    nlohmann::json sectors = nlohmann::json::array();
    for (int k = 0; k < vz::kSectorCount; ++k) {
        const std::uint8_t* head = db->sectors[k];
        // Each sector's record count is two big-endian bytes in its head: 0x01, 0x2C read as 300.
        unsigned count = static_cast<unsigned>(head[vz::kSectorCountOffset] << 8 | head[vz::kSectorCountOffset + 1]);
        total += count;
        sectors.push_back(count);
        print(plat::Tr("Sector %d/%d : %u records\n"), k + 1, vz::kSectorCount, count);
    }
    print(plat::Tr("Records : %u\n"), total);
    // Written year first, with the header's year counted from 2000, so a year of 8 becomes 2008.
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + header.year, header.month, header.day,
                  header.hour, header.minute, header.second);
    report->fields["dbVersion"] = db->db_ver;
    report->fields["stamp"] = stamp;
    report->fields["sectors"] = sectors;
    report->fields["records"] = total;
    report->line = console::Format(plat::Tr("Checked %s: a database of %u records, stamped %s"), options.file.c_str(),
                                   total, stamp);
    Bytes image;
    image.reserve(vz::kSectorCount * vz::kSectorSize);
    // Every sector whole, in order, giving kSectorCount times kSectorSize bytes.
    for (const auto& sector : db->sectors) image.insert(image.end(), sector, sector + vz::kSectorSize);
    return WriteImage(options, image, report);
}

int CheckPoints(const Options& options, const std::string& path, Report* report) {
    Bytes staging(vz::kUserPointStagingSize);
    std::uint32_t count = 0;
    if (!vz::LoadUserPointFile(path.c_str(), staging.data(), &count)) return kExitFailed;
    // As on a device that holds no points yet.
    if (!vz::CheckUserPointTotal(count)) return kExitFailed;
    Printer{options}(plat::Tr("User points : %u\n"), static_cast<unsigned>(count));
    report->fields["points"] = count;
    report->line = console::Format(plat::Tr("Checked %s: %u user points, as write-points would send them"),
                                   options.file.c_str(), static_cast<unsigned>(count));
    // The image is the count field followed by exactly count point records copied from the staging
    // buffer.
    Bytes image(vz::kUserCountSize + count * vz::kPointRecordSize);
    vz::StoreUserPointCount(image.data(), static_cast<std::uint16_t>(count));
    std::memcpy(image.data() + vz::kUserCountSize, staging.data(), count * vz::kPointRecordSize);
    return WriteImage(options, image, report);
}

// The extension given to a staged stdin copy; the database check picks its header form by it, and
// user points get none.
const char* StdinExtension(Command command) {
    switch (command) {
        case Command::CheckFirmware: return ".hex";
        case Command::CheckDatabase: return ".MDB";
        default: return "";  // told from the bytes
    }
}

}  // namespace

int RunCheckCommand(const Options& options) {
    console::Answers answers;
    // The first configuration, before the input is staged, turns off device remarks; the second
    // below adds the staged path so the file selection in CheckDatabase finds it.
    answers.withoutDeviceRemarks = true;
    console::configure(answers);
    // App state is reset so state left by earlier work does not carry into the check.
    vz::ResetAppState();
    Report report;
    report.fields["file"] = options.file;
    StreamFiles streams;
    std::optional<std::string> path = streams.input(options.file, StdinExtension(options.spec->command));
    if (!path) return Finish(options, kExitFailed, report);
    answers.filePath = *path;
    // A stdin input is staged to a file but named to the user as stdin.
    if (options.file == "-") answers.filePathShown = "stdin";
    console::configure(answers);
    int code = kExitFailed;
    switch (options.spec->command) {
        case Command::CheckFirmware: code = CheckFirmware(options, *path, &report); break;
        case Command::CheckDatabase:
            code = CheckDatabase(options, &report);
            if (code == kExitDone && options.exportTo) {
                // The file has been read and its warnings shown: the export
                // reads it again, and says only why it fails.
                console::setQuiet(true);
                // The export runs on a copy of the options pointed at the staged path, so stdin
                // input is read from the same copy, forced to the database form and with JSON off
                // for the inner run.
                Options map = options;
                map.file = *path;
                map.output = *options.exportTo;
                map.database = true;
                map.json = false;
                const int exported = RunConvert(map, false);
                // Quiet goes back to what the user asked before any result is printed.
                console::setQuiet(options.quiet);
                // A failed export ends the command with the export's own code and no export field.
                if (exported != kExitDone) return Finish(options, exported, report);
                report.fields["export"] = *options.exportTo;
                // TRANSLATORS: a clause added to "Checked FILE: ..." after a semicolon; then a path.
                report.line +=
                    console::Format(plat::Tr("; its points are on the map in %s"), options.exportTo->c_str());
            }
            break;
        case Command::CheckPoints: code = CheckPoints(options, *path, &report); break;
        default: break;
    }
    // A warning is no refusal, an error box is.
    if (code == kExitDone && console::outcome().errors > 0) code = kExitFailed;
    return Finish(options, code, report);
}

}  // namespace cli
