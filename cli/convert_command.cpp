/*
 * Converts a file of points into another form. Records are read from a database file, a map point
 * file or a user point file, then formatted as a text-form database, a map format or a user point
 * file according to the options and the output's extension, and written to a new output file.
 * RunConvert runs ReadPoints, then FormatPoints, then WriteNewOutputFile, and ends with
 * kExitFailed at the first step that fails; each step shows its own error box first. With ownRun
 * it also resets the app state and console answers and fills a Report that Finish receives with
 * the code.
 */
#include "cli/convert_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "cli/output_file.h"
#include "core/app_state.h"
#include "core/show_error_box.h"
#include "core/text_file.h"
#include "database/database_file.h"
#include "database/system_database.h"
#include "formats/map_formats.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "userpoints/user_point_file.h"

namespace cli {

namespace {

using Records = std::vector<vz::PointRecord>;

// The extension counts only when the last dot comes after the last slash or backslash: "a/b.MDB"
// gives "MDB", while "dir.v1/points" and "file." give "".
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::string Lower(std::string text) {
    // Each char is cast to unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The points the database upgrade would send, read as its job reads them.
bool ReadDatabasePoints(const std::string& path, Records* records) {
    vz::TextFile file = vz::OpenDatabaseFile(path.c_str());
    if (!file) return false;
    char FileExt[vz::kFileExtSize] = {};
    const std::string extension = Extension(path);
    // At most kFileExtSize - 1 characters are copied, so the zeroed array keeps its terminator; a
    // longer extension is cut short.
    for (std::size_t i = 0; i + 1 < sizeof FileExt && i < extension.size(); ++i) FileExt[i] = extension[i];
    vz::DatabaseHeader header;
    // UnknownForm returns false with no box shown here; only BadHeader gets ShowBadDatabaseHeader.
    switch (vz::ReadDatabaseHeader(file.get(), FileExt, &header)) {
        case vz::HeaderOutcome::Ok: break;
        case vz::HeaderOutcome::UnknownForm: return false;
        case vz::HeaderOutcome::BadHeader: vz::ShowBadDatabaseHeader(path.c_str()); return false;
    }
    vz::PointRecord record;
    // Lat and lines go by pointer to every ReadDatabaseRecord call, so they carry state from one
    // record to the next and must live outside the loop.
    std::uint16_t Lat = 0;
    vz::TextLineCount lines{1, true};
    for (;;) {
        // The loop ends only on EndOfFile (true) or BadRecord (false). On BadRecord the records
        // already read stay in *records, but the caller treats false as failure.
        switch (vz::ReadDatabaseRecord(file.get(), header.form, &record, &Lat, &lines)) {
            case vz::RecordOutcome::EndOfFile: return true;
            case vz::RecordOutcome::BadRecord: return false;
            case vz::RecordOutcome::Record: records->push_back(record); break;
        }
    }
}

// Every line of a user point file that is a record, as Write User Data reads it.
bool ReadUserPoints(const std::string& path, Records* records) {
    vz::TextFile file = vz::OpenTextFile(path.c_str());
    if (!file) {
        // The job's own words for it, in the job's translation.
        const char* cannotOpen = "Error opening file.";
        // The untranslated text goes through plat::Tr here, so it is shown in the job's
        // translation.
        vz::ShowErrorBox(plat::Tr(cannotOpen));
        return false;
    }
    char lineBuf[vz::kLineBufSize];
    vz::PointRecord record;
    // Lines that do not parse as a record are skipped without a word. A file with none still
    // returns true, and RunConvert then reports that it holds no points.
    while (vz::ReadTextLine(file.get(), lineBuf))
        if (vz::ParseUserPointLine(lineBuf, &record)) records->push_back(record);
    return true;
}

bool ReadPoints(const Options& options, Records* records) {
    const std::string& path = options.file;
    // The order of choice matters: --database or an .mdb extension in any case goes first, then
    // any map point file, and anything else is read as a user point file.
    if (options.database || Lower(Extension(path)) == "mdb") return ReadDatabasePoints(path, records);
    if (vz::IsMapPointFile(path.c_str())) {
        vz::MapReadOptions read;
        read.attribute1 = options.attribute1;
        read.attribute2 = options.attribute2;
        vz::MapReadResult result = vz::ReadPointFile(path.c_str(), read);
        if (!result.ok) {
            // TRANSLATORS: a path, then on the next line why (the map reader's words).
            vz::ShowErrorBox(console::Format(plat::Tr("The file %s cannot be read.\n%s"), path.c_str(),
                                             result.message.c_str())
                                 .c_str());
            return false;
        }
        *records = std::move(result.records);
        return true;
    }
    return ReadUserPoints(path, records);
}

// The text form of a database: its header with the version stamp's date and
// time, then each record as twenty hexadecimal digits, as the upgrade reads it.
bool FormatTextDatabase(const std::string& stamp, const Records& records, std::string* text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char rest = 0;
    // Exactly six fields must match: anything after the seconds is caught by %c, which makes
    // seven, and the stamp is refused. Days go up to 31 in every month.
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &rest) != 6 ||
        year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0) {
        // TRANSLATORS: the form stays as it is: it is what the option takes.
        vz::ShowErrorBox(console::Format(plat::Tr("--database-stamp needs a date and time as \"YYYY-MM-DD hh:mm:ss\", "
                                                  "years 2000-2099: %s"),
                                         stamp.c_str())
                             .c_str());
        return false;
    }
    // The cap is checked before any text is built.
    if (records.size() > vz::kMaxSystemRecords) {
        vz::ShowErrorBox(console::Format(plat::Tr("The VUZUZOD holds at most %s database records; these are %s."),
                                         std::to_string(vz::kMaxSystemRecords).c_str(),
                                         std::to_string(records.size()).c_str())
                             .c_str());
        return false;
    }
    char line[96];
    // The header is eight zeros, then two digits each for year, month, day, hour, minute and
    // second. Only the year's last two digits are kept, and the 2000-2099 check keeps that
    // unambiguous.
    std::snprintf(line, sizeof line, "00000000%02d%02d%02d%02d%02d%02d\n", year % 100, month, day, hour, minute,
                  second);
    *text = line;
    for (const vz::PointRecord& record : records) {
        // Each byte of a record is printed in order as two uppercase hexadecimal digits, one
        // record per line.
        for (std::uint8_t byte : record.bytes) {
            std::snprintf(line, sizeof line, "%02X", static_cast<unsigned>(byte));
            *text += line;
        }
        *text += '\n';
    }
    return true;
}

bool FormatPoints(const Options& options, const Records& records, std::string* text) {
    const std::string& out = options.output;
    // --database-stamp outranks the output's own form: a text-form database must end in .txt, even
    // though .txt alone would otherwise mean a user point file.
    if (options.databaseStamp) {
        if (Lower(Extension(out)) != "txt") {
            vz::ShowErrorBox(console::Format(plat::Tr("A text-form database ends in .txt: %s"), out.c_str()).c_str());
            return false;
        }
        return FormatTextDatabase(*options.databaseStamp, records, text);
    }
    if (vz::IsMapPointFile(out.c_str())) {
        vz::MapWriteOptions write;
        write.leaveOutNonMapPoints = options.leaveOut;
        write.csvStyle = options.poiCsv ? vz::CsvStyle::Poi : vz::CsvStyle::Header;
        write.acceptFormatChanges = options.yes;
        vz::MapWriteResult result = vz::WritePoints(vz::ChooseMapFormat(out).format, records, write);
        if (!result.ok) {
            // The hint depends on the failure: a write that would change points suggests --yes;
            // otherwise --leave-out is suggested, unless it was already given.
            std::string hint = result.changesPoints ? std::string("\n") + plat::Tr("(--yes writes it so.)")
                               : options.leaveOut  ? ""
                                                   : std::string("\n") + plat::Tr("(--leave-out writes the others.)");
            vz::ShowErrorBox((result.message + hint).c_str());
            return false;
        }
        // Points that were left out are only noted; the text is still written.
        if (result.leftOut) console::note(result.message);
        *text = std::move(result.text);
        return true;
    }
    if (Lower(Extension(out)) != "txt") {
        vz::ShowErrorBox(
            console::Format(plat::Tr("OUT must end in .txt, .gpx, .kml, .kmz, .geojson, .csv or .ov2: %s"), out.c_str())
                .c_str());
        return false;
    }
    // The count is passed as a uint16_t, so 65,535 is the limit; 65,536 would wrap to 0.
    if (records.size() > 0xFFFF) {
        vz::ShowErrorBox(plat::Tr("More points than a user point file holds (65,535)."));
        return false;
    }
    *text = vz::FormatUserPointFile(records.data(), static_cast<std::uint16_t>(records.size()), plat::GetLocalTime());
    return true;
}

}  // namespace

// With ownRun false the convert runs inside another command: no console set-up, no report, and the
// bare exit code is returned.
int RunConvert(const Options& options, bool ownRun) {
    Report report;
    if (ownRun) {
        console::Answers answers;
        console::configure(answers);
        vz::ResetAppState();
        report.fields["file"] = options.file;
        report.fields["output"] = options.output;
    }
    // Every exit goes through end, so when ownRun is set Finish receives the report on both
    // failure and success.
    auto end = [&](int code) { return ownRun ? Finish(options, code, report) : code; };
    Records records;
    if (!ReadPoints(options, &records)) return end(kExitFailed);
    // An empty read is refused here, so no output file is ever created with no points in it.
    if (records.empty()) {
        vz::ShowErrorBox(console::Format(plat::Tr("The file %s holds no points. Nothing was written."),
                                         options.file.c_str())
                             .c_str());
        return end(kExitFailed);
    }
    std::string text;
    if (!FormatPoints(options, records, &text)) return end(kExitFailed);
    // The formatted text is copied into a byte vector for WriteNewOutputFile, and options.force is
    // passed along with it.
    if (!WriteNewOutputFile(options.output, std::vector<std::uint8_t>(text.begin(), text.end()), options.force))
        return end(kExitFailed);
    report.fields["points"] = records.size();
    report.line = console::Format(plat::Tr("Converted %s points from %s to %s"), std::to_string(records.size()).c_str(),
                                  options.file.c_str(), options.output.c_str());
    // Even after the file is written, any error the console counted during the run makes the
    // result kExitFailed.
    return end(console::outcome().errors > 0 ? kExitFailed : kExitDone);
}

}  // namespace cli
