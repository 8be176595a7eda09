// "Write User Data"'s reading of a file, for the user point file and map
// file harnesses: what it accepts fits the user point area, shows nothing
// and comes back byte for byte when we write it out and read it again.
#pragma once

#include <string_view>
#include <vector>

#include "core/point_record.h"

namespace vzfuzz {

// The kinds of file the job reads, by the extension of its name.
// PoiCsv is a .csv written without a header (it reads as any CSV).
enum class PointFileKind { UserPoints, Gpx, Kml, GeoJson, Csv, PoiCsv, Ov2, Kmz };

// Writes bytes as a file of that kind and reads it as the job does
// (LoadUserPointFile, then the total for an empty area): refused with
// exactly one message, or accepted with none. The records read, empty
// when refused.
std::vector<vz::PointRecord> LoadChecked(PointFileKind kind, std::string_view bytes);

// Writes the records as a file of that kind, as "Save User Data As" does,
// and reads it back: it must be accepted, silently, with the same records.
void CheckRoundTrip(const std::vector<vz::PointRecord>& records, PointFileKind kind);

// OV2 keeps less than a record: written with the user's yes, it reads back
// as as many points, each within the format's unit of where it was.
void CheckOv2Export(const std::vector<vz::PointRecord>& records);

}  // namespace vzfuzz
