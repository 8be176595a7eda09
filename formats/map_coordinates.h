// Coordinates of a PointRecord as map files give them: decimal degrees.
// A record holds arc seconds as binary32; a file holds degrees as decimal
// text. Every reader goes through ConvertDegreesToArcSeconds, and the writers
// print what that one conversion turns back into the same bits, so a file
// that we write reads back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/point_record.h"

namespace vz {

constexpr double kArcSecondsPerDegree = 3600.0;
constexpr double kMaxLatitudeDegrees = 90.0;
constexpr double kMaxLongitudeDegrees = 180.0;

// The coordinates and attributes of a record, and back.
float DecodeLatitude(const PointRecord& record);
float DecodeLongitude(const PointRecord& record);
PointRecord MakePointRecord(float latitude, float longitude, std::uint8_t attribute1, std::uint8_t attribute2);

// Degrees read from a file, as arc seconds in a record: multiplied in
// double precision, then rounded once to binary32.
float ConvertDegreesToArcSeconds(double degrees);

// The shortest plain decimal (no exponent: GPX and KML readers want
// xsd:decimal) that ConvertDegreesToArcSeconds turns back into exactly these
// bits, negative zero as "-0". For a value that is not finite, a word for
// messages ("NaN", "infinity", "-infinity"): no reader takes it back.
std::string FormatDegrees(float arcSeconds);

// Degrees as decimal text, the way every reader takes them: surrounding
// blanks, a leading '+' and an exponent are accepted, nothing else around
// the number. False when the text is not such a number or its magnitude is
// beyond a double.
bool ParseDegrees(std::string_view text, double* degrees);

// Whether a record can stand on a map: both coordinates finite, latitude
// within +-90 degrees and longitude within +-180.
bool IsMapPoint(const PointRecord& record);

}  // namespace vz
