// Point records to and from the files that map programs read: GPX 1.1,
// KML 2.2, GeoJSON and CSV. Nothing here shows anything or throws: every
// operation returns its outcome, with an English message for the caller to
// show. A refused read or write gives no records or text at all, never a
// part of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/point_record.h"

namespace vz {

// Ov2: the binary POI lists of navigation devices. Kmz: a KML in a zip
// archive, as map services export it.
enum class MapFormat { Gpx, Kml, GeoJson, Csv, Ov2, Kmz };

// The most bytes a map file (and anything given on stdin) may have. The
// largest real file is the whole point database exported as KML, 22,932
// points in 6.6 MB; this is five times that, yet a file at the limit still
// reads in a few hundred megabytes at most, whatever it holds.
constexpr std::size_t kMaxMapFileBytes = 32u * 1024 * 1024;
// The most points a map file may give: over forty times the database.
constexpr std::size_t kMaxMapFilePoints = 1024u * 1024;
// A KMZ is counted while it is inflated, whatever sizes the archive gives:
// its KML may grow to kMaxMapFileBytes like any map file, but a KML past
// kKmzRatioFreeBytes that grows more than kMaxKmzRatio times the bytes it
// came from is refused there and then (a KML of real places deflates to a
// sixteenth of its size, 100,000 copies of one point to a ninetieth; a zip
// bomb to a thousandth). An archive of more entries than
// kMaxKmzEntries (a KMZ holds its KML and a few images) is refused
// before any is read.
constexpr std::size_t kMaxKmzEntries = 4096;
constexpr std::size_t kKmzRatioFreeBytes = 1024u * 1024;
constexpr std::size_t kMaxKmzRatio = 200;

// The element names and namespace under which our GPX files keep the two
// attribute bytes, and the names of the same values in the other formats.
constexpr const char* kPointAttributesNamespace = "urn:vuzuzod-toolbox:point-attributes:1";
constexpr const char* kAttribute1Name = "attribute1";
constexpr const char* kAttribute2Name = "attribute2";

struct MapFormatChoice {
    bool ok = false;
    MapFormat format = MapFormat::Gpx;
    std::string message;  // when not ok: why the name is not a map file
};

// By the extension alone, in any case: .gpx, .kml, .geojson or .json, .csv, .ov2, .kmz.
// A user point file (.txt) and any other name are refused.
MapFormatChoice ChooseMapFormat(std::string_view fileName) noexcept;

// How a CSV is written: a header row naming its columns (the default), or
// as POI files have it, without a header: longitude, latitude, "name",
// "remark", the remark holding the attribute bytes.
enum class CsvStyle { Header, Poi };

struct MapWriteOptions {
    // By default a record that cannot stand on a map (see IsMapPoint)
    // refuses the whole export; with this, the others are written and the
    // outcome tells how many were left out.
    bool leaveOutNonMapPoints = false;
    // The name of the collection (GPX metadata, KML document, GeoJSON
    // "name"), UTF-8. CSV has no place for it.
    std::string title = "VUZUZOD points";
    CsvStyle csvStyle = CsvStyle::Header;
    // A format that cannot give every record back as it is (OV2: 0.00001
    // degree, no attribute bytes) refuses the export, saying what changes,
    // unless this is set.
    bool acceptFormatChanges = false;
};

struct MapWriteResult {
    bool ok = false;
    std::string text;         // the whole file, UTF-8
    std::size_t written = 0;  // points in the text
    std::size_t leftOut = 0;  // records that are not map points, left out
    std::string message;      // why refused; or, when some were left out, which
    // Refused only because points would not come back as they are: the
    // message says how; acceptFormatChanges writes them so.
    bool changesPoints = false;
};

// Each point is named "Point N", N its 1-based place among the records
// given, so that a record left out leaves a gap rather than renumbering.
MapWriteResult WritePointsAsGpx(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
MapWriteResult WritePointsAsKml(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
MapWriteResult WritePointsAsGeoJson(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
MapWriteResult WritePointsAsCsv(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
// OV2 simple point records, named "Point N"; the text holds the file's bytes.
MapWriteResult WritePointsAsOv2(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
// A zip archive holding the KML as doc.kml, deflated; the text holds the
// archive's bytes.
MapWriteResult WritePointsAsKmz(std::span<const PointRecord> records, const MapWriteOptions& options) noexcept;
MapWriteResult WritePoints(MapFormat format, std::span<const PointRecord> records,
                           const MapWriteOptions& options) noexcept;

struct MapReadOptions {
    // More points than this refuse the file; the device's own limit is the
    // caller's to give.
    std::size_t maxPoints = std::numeric_limits<std::size_t>::max();
    // The attribute bytes of a point that the file gives none for.
    std::uint8_t attribute1 = 0;
    std::uint8_t attribute2 = 0;
};

// A well-formed file without points reads as no records: refusing it, or
// saying so, is the caller's choice.
struct MapReadResult {
    bool ok = false;
    std::vector<PointRecord> records;  // in the file's order; empty unless ok
    std::string message;               // why refused, naming the line or feature
};

// GPX: waypoints, route points and track points, in document order.
MapReadResult ReadPointsFromGpx(std::string_view text, const MapReadOptions& options) noexcept;
// KML: Placemarks with a Point, a LineString, a recorded track (gx:Track,
// gx:MultiTrack) or a MultiGeometry of them, wherever they stand among
// Folders and Documents.
MapReadResult ReadPointsFromKml(std::string_view text, const MapReadOptions& options) noexcept;
// GeoJSON: a FeatureCollection, a Feature or a bare geometry; Point,
// MultiPoint, LineString, MultiLineString and GeometryCollection give
// points, areas none.
MapReadResult ReadPointsFromGeoJson(std::string_view text, const MapReadOptions& options) noexcept;
// CSV: comma or semicolon separated, quoted fields as RFC 4180 has them. A
// header row names the latitude and longitude columns; a file whose first
// row is two numbers has none and gives longitude, latitude, name, remark.
MapReadResult ReadPointsFromCsv(std::string_view text, const MapReadOptions& options) noexcept;
// OV2: simple point records; deleted and index records, and any other kind,
// stepped over by their length. Names are not kept.
MapReadResult ReadPointsFromOv2(std::string_view bytes, const MapReadOptions& options) noexcept;
// KMZ: the first entry whose name ends in .kml, in the archive's own order,
// read as KML. Refused: no zip, a damaged or cut archive, no .kml, an
// encrypted one, and anything past the limits above.
MapReadResult ReadPointsFromKmz(std::string_view bytes, const MapReadOptions& options) noexcept;
MapReadResult ReadPoints(MapFormat format, std::string_view text, const MapReadOptions& options) noexcept;

// The format chosen by the file's name, then the file read whole.
MapReadResult ReadPointFile(const char* path, const MapReadOptions& options) noexcept;

}  // namespace vz
