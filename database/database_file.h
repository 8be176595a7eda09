// The database file: choosing and opening it, its header with the version
// stamp, and its record lines, in either of its two forms.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/point_record.h"
#include "core/text_file.h"
#include "platform/translation.h"
#include "platform/ui.h"

namespace vz {

constexpr int kDatabasePathSize = static_cast<int>(plat::kPathBufferSize);
constexpr int kFileExtSize = 4;

enum class DatabaseForm { Mdb, Text };

struct DatabaseHeader {
    DatabaseForm form;
    // The low 8 bits of each number read; nothing checks their ranges.
    std::uint8_t year, month, day, hour, minute, second;
    std::uint32_t db_ver;
};

enum class HeaderOutcome { Ok, UnknownForm, BadHeader };
enum class RecordOutcome { Record, EndOfFile, BadRecord };

// False when the user cancelled. FileExt gets at most the first three
// characters of the extension, zero-terminated.
bool SelectDatabaseFile(char (&szFile)[kDatabasePathSize], char (&FileExt)[kFileExtSize]);
// Null after the error box.
TextFile OpenDatabaseFile(const char* szFile);
void ShowUpgradeRemark();

// The form follows the extension alone; an unknown one is reported here,
// a header that does not convert is left to the caller, which knows the file.
HeaderOutcome ReadDatabaseHeader(std::FILE* file, const char* FileExt, DatabaseHeader* header);
// False when the user cancelled.
bool ConfirmSystemDataVersion(const DatabaseHeader& header);
// What it shows, through plat::Tr: day, month, year, hour, minute, second.
// TRANSLATORS: day, month, year - hour:minute:second, in this order; the separators are the language's own.
constexpr const char* kSystemDataVersionFormat = N_("System Data Version : %d/%d/%d - %d:%d:%d");

// The version stamp as the sectors carry it: the header's date and time packed into 32 bits.
std::uint32_t PackDbVer(const DatabaseHeader& header);

// A bad record is reported here, with its line; lines counts the file's lines.
RecordOutcome ReadDatabaseRecord(std::FILE* file, DatabaseForm form, PointRecord* record, std::uint16_t* Lat,
                                 TextLineCount* lines);
// The first line of the file at szFile is no header: says so, and that nothing was sent.
void ShowBadDatabaseHeader(const char* szFile);
float MdbCoordinateToArcSeconds(std::uint32_t raw);

}  // namespace vz
