/*
 * Builds the plain text user point file: a rule line, then header lines with the date, time and
 * point count, then another rule line. After that comes one line per record, with each byte as two
 * uppercase hex digits, high nibble first.
 */
#include <cstdio>

#include "userpoints/user_point_file.h"

namespace vz {

namespace {

constexpr const char* kRuleLine = ";========================\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendRecordLine(std::string& text, const PointRecord& record) {
    // Each byte becomes two characters, for example 0x3A gives '3' then 'A'.
    for (std::uint8_t byte : record.bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    text += '\n';
}

}  // namespace

std::string FormatUserPointFile(const PointRecord* records, std::uint16_t count, const plat::LocalTime& time) {
    // Every field is at most 5 digits, so no header line comes near 64 bytes.
    char date[64];
    char clock[64];
    char points[64];
    std::snprintf(date, sizeof date, ";   Date : %u/%u/%u \n", unsigned{time.day}, unsigned{time.month},
                  unsigned{time.year});
    std::snprintf(clock, sizeof clock, ";   Time : %u:%u:%u \n", unsigned{time.hour}, unsigned{time.minute},
                  unsigned{time.second});
    std::snprintf(points, sizeof points, "; Points : %u \n", unsigned{count});

    std::string text;
    // The 140 allows for the fixed header. Each record adds two characters per byte plus its
    // newline.
    text.reserve(140 + std::size_t{count} * (kPointRecordSize * 2 + 1));
    text += kRuleLine;
    text += "; Korvante VUZUZOD \n";
    text += date;
    text += clock;
    text += points;
    text += kRuleLine;
    for (std::uint16_t i = 0; i < count; ++i) AppendRecordLine(text, records[i]);
    return text;
}

}  // namespace vz
