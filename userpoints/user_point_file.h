// The user point file: six header lines, then one line of twenty hex digits
// per record.
#pragma once

#include <cstdint>
#include <string>

#include "database/point_record.h"
#include "platform/kernel.h"

namespace vz {

// The whole text of a file holding count records (at least 1), in the
// order given, saved at the given local time. Lines end in a bare line feed.
std::string FormatUserPointFile(const PointRecord* records, std::uint16_t count, const plat::LocalTime& time);

// False when the line holds no record: header lines, blank lines, any other
// text and lines with fewer than twenty digits.
bool ParseUserPointLine(const char* line, PointRecord* record);

}  // namespace vz
