// The user point file: six header lines, then one line of twenty hex digits
// per record.
#pragma once

#include <cstdint>
#include <string>

#include "core/point_record.h"
#include "platform/kernel.h"

namespace vz {

// The whole text of a file holding count records (at least 1), in the
// order given, saved at the given local time. Lines end in a bare line feed.
std::string FormatUserPointFile(const PointRecord* records, std::uint16_t count, const plat::LocalTime& time);

// The records of a user point file, laid out as in the area and counted,
// as "Write User Data" reads them; staging holds kUserPointStagingSize
// bytes. A file with more records than staging holds stops at the first
// that does not fit, *newCount then exceeding any area. False after the
// message when the file cannot be opened or holds no record.
constexpr std::uint32_t kUserPointStagingSize = 32768;
bool LoadUserPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount);
// False after the message when the area cannot hold total records.
bool CheckUserPointTotal(std::uint32_t total);

// False when the line holds no record: header lines, blank lines, any other
// text and lines with fewer than twenty digits.
bool ParseUserPointLine(const char* line, PointRecord* record);

}  // namespace vz
