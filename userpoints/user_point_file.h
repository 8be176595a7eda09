// The user point file: six header lines, then one line of twenty hex digits
// per record.
#pragma once

#include <cstdint>
#include <cstddef>
#include <span>
#include <string>

#include "core/point_record.h"
#include "formats/map_formats.h"
#include "platform/kernel.h"
#include "platform/translation.h"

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
constexpr std::uint32_t kUserPointStagingRecords = kUserPointStagingSize / kPointRecordSize;  // 3,276
bool LoadUserPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount);
// False after the message when the area cannot hold total records.
bool CheckUserPointTotal(std::uint32_t total);
// The first words of that message and of ChooseUserPointsToWrite's refusal (through plat::Tr).
constexpr const char* kExceedText = N_("Don't exceed the maximum number of User Points");
// How many of the file's *newCount points go after the existing ones: all
// when they fit (or the first g_app.wFirstPoints, when set); else, when the
// user takes the offer, the first ones that fit. False after the message,
// which gives the numbers, when none are to be written.
bool ChooseUserPointsToWrite(std::uint16_t existing, std::uint32_t* newCount);

// What Read User Data tells of a device that holds no user points: a normal
// state, shown as information (through plat::Tr).
constexpr const char* kNoUserDataText = N_("There is no saved user data in VUZUZOD");

// What Read User Data's status line ends with, through plat::Tr: the points
// saved and the path, then those the map format left out.
// TRANSLATORS: keep the number of points saved before the path.
constexpr const char* kSavedPointsFormat = N_("Saved %u user points to %s");
constexpr const char* kSavedPointsLeftOutFormat = N_("Saved %u user points to %s (%u left out)");

// The save dialog's list: the user point file first (the default, whose
// extension a name typed without one takes), then the map formats, each
// known by its extension.
constexpr const char* kUserPointFileFilter =
    "User Point File (*.txt)\0*.txt\0"
    "GPX (*.gpx)\0*.gpx\0"
    "KML (*.kml)\0*.kml\0"
    "KMZ (*.kmz)\0*.kmz\0"
    "GeoJSON (*.geojson)\0*.geojson\0"
    "CSV (*.csv)\0*.csv\0"
    "OV2 (*.ov2)\0*.ov2\0";
// The open dialog's list starts on every file that Write User Data reads, so
// that a map file saved a minute ago is there to pick; then each type, then
// any file.
constexpr const char* kUserPointOpenFilter =
    "All point files (*.txt;*.gpx;*.kml;*.kmz;*.geojson;*.json;*.csv;*.ov2)\0"
    "*.txt;*.gpx;*.kml;*.kmz;*.geojson;*.json;*.csv;*.ov2\0"
    "User Point File (*.txt)\0*.txt\0"
    "GPX (*.gpx)\0*.gpx\0"
    "KML (*.kml)\0*.kml\0"
    "KMZ (*.kmz)\0*.kmz\0"
    "GeoJSON (*.geojson;*.json)\0*.geojson;*.json\0"
    "CSV (*.csv)\0*.csv\0"
    "OV2 (*.ov2)\0*.ov2\0"
    "All files (*.*)\0*.*\0";
// The save dialog's list: the same types, then the POI CSV (no header,
// longitude first), which only the chosen type tells from the other CSV.
constexpr const char* kUserPointSaveFilter =
    "User Point File (*.txt)\0*.txt\0"
    "GPX (*.gpx)\0*.gpx\0"
    "KML (*.kml)\0*.kml\0"
    "KMZ (*.kmz)\0*.kmz\0"
    "GeoJSON (*.geojson)\0*.geojson\0"
    "CSV (*.csv)\0*.csv\0"
    "POI CSV (*.csv)\0*.csv\0"
    "OV2 (*.ov2)\0*.ov2\0";
constexpr const char* kPoiCsvType = "POI CSV";
// The CSV style of the type chosen (1-based) in a dialog of this filter.
CsvStyle ChosenCsvStyle(const char* filter, std::uint32_t filterIndex);

// The points as a map file of the format its name gives (GPX, KML, KMZ,
// GeoJSON, CSV, OV2). Records that cannot stand on a map are left out only when the user
// says so; false after the message when the export is refused or declined.
struct MapPointExport {
    std::string text;
    std::size_t written = 0;
    std::size_t leftOut = 0;
};
bool FormatMapPointFile(const char* szFile, std::span<const PointRecord> records, CsvStyle csvStyle,
                        MapPointExport* out);
// Whether the name is that of a map file rather than a user point file.
bool IsMapPointFile(const char* szFile);
// The records of a map file, laid out as LoadUserPointFile lays them out.
bool LoadMapPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount);

// False when the line holds no record: header lines, blank lines, any other
// text and lines with fewer than twenty digits.
bool ParseUserPointLine(const char* line, PointRecord* record);

}  // namespace vz
