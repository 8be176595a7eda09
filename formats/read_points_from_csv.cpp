#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

struct CsvRow {
    std::vector<std::string> fields;
    std::size_t extraFields = 0;  // counted past the most that are kept, never kept
    std::size_t line = 0;  // where the row starts; a quoted field may span lines
};

struct CsvCursor {
    std::string_view text;
    std::size_t at = 0;
    std::size_t line = 1;
    char delimiter = ',';
};

// One quoted field from its opening quote; "" inside stands for one quote.
bool ReadQuotedField(CsvCursor& cursor, const CsvRow& row, std::string& field, std::string& fault) {
    std::string_view text = cursor.text;
    for (++cursor.at;; ++cursor.at) {
        if (cursor.at >= text.size()) {
            fault = FillText(plat::Tr("line %zu: a quoted field is not closed."), row.line);
            return false;
        }
        char c = text[cursor.at];
        if (c == '"') {
            if (cursor.at + 1 < text.size() && text[cursor.at + 1] == '"') {
                field += '"';
                ++cursor.at;
                continue;
            }
            ++cursor.at;
            break;
        }
        if (c == '\n') ++cursor.line;
        field += c;
    }
    while (cursor.at < text.size() && IsSpace(text[cursor.at])) ++cursor.at;
    if (cursor.at < text.size() && text[cursor.at] != cursor.delimiter && text[cursor.at] != '\r' &&
        text[cursor.at] != '\n') {
        fault = FillText(plat::Tr("line %zu: text follows the closing quote of a field."), cursor.line);
        return false;
    }
    return true;
}

std::size_t FieldCount(const CsvRow& row) { return row.fields.size() + row.extraFields; }

// The next row, keeping at most maxFields of its fields, so that a line of
// nothing but separators cannot build many times its size; false at the
// end of the text, or with fault set.
bool ReadCsvRow(CsvCursor& cursor, CsvRow& row, std::size_t maxFields, std::string& fault) {
    std::string_view text = cursor.text;
    if (cursor.at >= text.size()) return false;
    row.fields.clear();
    row.extraFields = 0;
    row.line = cursor.line;
    for (;;) {
        std::string field;
        std::size_t start = cursor.at;
        while (start < text.size() && IsSpace(text[start])) ++start;
        if (start < text.size() && text[start] == '"') {
            cursor.at = start;
            if (!ReadQuotedField(cursor, row, field, fault)) return false;
        } else {
            while (cursor.at < text.size() && text[cursor.at] != cursor.delimiter && text[cursor.at] != '\r' &&
                   text[cursor.at] != '\n') {
                ++cursor.at;
            }
            field = Trim(text.substr(start, cursor.at - start));
        }
        if (row.fields.size() < maxFields) row.fields.push_back(std::move(field));
        else ++row.extraFields;
        if (cursor.at < text.size() && text[cursor.at] == cursor.delimiter) {
            ++cursor.at;
            continue;
        }
        // The end of the row: CR LF, LF or a lone CR.
        if (cursor.at < text.size() && text[cursor.at] == '\r') ++cursor.at;
        if (cursor.at < text.size() && text[cursor.at] == '\n') ++cursor.at;
        ++cursor.line;
        return true;
    }
}

bool IsBlankRow(const CsvRow& row) { return FieldCount(row) == 1 && row.fields[0].empty(); }

// The separator of the header line: the more frequent of comma and
// semicolon outside quotes, the comma when neither is.
char FindDelimiter(std::string_view text) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) {
            if (commas + semicolons > 0) break;
        } else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

std::string LowerCase(std::string_view text) {
    std::string lower(Trim(text));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

struct CsvColumns {
    std::size_t count = 0;
    std::size_t latitude = kNoColumn;
    std::size_t longitude = kNoColumn;
    std::size_t attribute1 = kNoColumn;
    std::size_t attribute2 = kNoColumn;
    // GIS programs give the point as well-known text, "POINT (lon lat)",
    // where no coordinate columns are.
    std::size_t wkt = kNoColumn;
};

bool FindColumns(const CsvRow& header, CsvColumns& columns, std::string& fault) {
    columns.count = header.fields.size();
    // The column names that are the file's own words (WKT, the attribute
    // names) stand in the message as they are.
    auto claim = [&](std::size_t& column, std::size_t index, const char* what) {
        if (column == kNoColumn) {
            column = index;
            return true;
        }
        if (&column == &columns.latitude)
            fault = FillText(plat::Tr("line %zu: the header names two latitude columns (%zu and %zu)."), header.line,
                             column + 1, index + 1);
        else if (&column == &columns.longitude)
            fault = FillText(plat::Tr("line %zu: the header names two longitude columns (%zu and %zu)."), header.line,
                             column + 1, index + 1);
        else
            fault = FillText(plat::Tr("line %zu: the header names two %s columns (%zu and %zu)."), header.line, what,
                             column + 1, index + 1);
        return false;
    };
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        std::string name = LowerCase(header.fields[i]);
        bool claimed = true;
        // GIS programs name the columns X and Y, longitude and latitude.
        if (name == "lat" || name == "latitude" || name == "y" || name == "point_y")
            claimed = claim(columns.latitude, i, "latitude");
        else if (name == "lon" || name == "lng" || name == "long" || name == "longitude" || name == "x" ||
                 name == "point_x")
            claimed = claim(columns.longitude, i, "longitude");
        else if (name == "wkt") claimed = claim(columns.wkt, i, "WKT");
        else if (name == kAttribute1Name) claimed = claim(columns.attribute1, i, kAttribute1Name);
        else if (name == kAttribute2Name) claimed = claim(columns.attribute2, i, kAttribute2Name);
        if (!claimed) return false;
    }
    const bool both = columns.latitude != kNoColumn && columns.longitude != kNoColumn;
    const bool neither = columns.latitude == kNoColumn && columns.longitude == kNoColumn;
    if (!both && !(neither && columns.wkt != kNoColumn)) {
        fault = FillText(columns.latitude == kNoColumn
                             ? plat::Tr("line %zu: the header row names no latitude column (lat, latitude, y or "
                                        "point_y).")
                             : plat::Tr("line %zu: the header row names no longitude column (lon, lng, long, "
                                        "longitude, x or point_x)."),
                         header.line);
        return false;
    }
    // Coordinate columns, where there are, give the point; the WKT is then
    // the file's own.
    if (both) columns.wkt = kNoColumn;
    return true;
}

// Where the semicolon separates fields, the comma is often the decimal sign.
std::string CoordinateText(std::string value, char delimiter) {
    if (delimiter == ';' && value.find('.') == std::string::npos && std::count(value.begin(), value.end(), ',') == 1) {
        std::replace(value.begin(), value.end(), ',', '.');
    }
    return value;
}

enum class Coordinate { Latitude, Longitude };

bool ReadCoordinateField(const CsvRow& row, std::size_t column, Coordinate which, char delimiter, double* degrees,
                         std::string& fault) {
    const bool latitude = which == Coordinate::Latitude;
    const std::string value = CoordinateText(row.fields[column], delimiter);
    if (value.empty()) {
        fault = FillText(latitude ? plat::Tr("line %zu: the latitude is missing.")
                                  : plat::Tr("line %zu: the longitude is missing."),
                         row.line);
        return false;
    }
    if (!ParseDegrees(value, degrees)) {
        fault = FillText(latitude ? plat::Tr("line %zu: the latitude \"%s\" is not a number of degrees.")
                                  : plat::Tr("line %zu: the longitude \"%s\" is not a number of degrees."),
                         row.line, ShortExcerpt(row.fields[column]).c_str());
        return false;
    }
    return true;
}

bool ReadAttributeField(const CsvRow& row, std::size_t column, const char* name, std::uint8_t* value,
                        std::string& fault) {
    if (column == kNoColumn || row.fields[column].empty()) return true;
    if (ParseAttributeByte(row.fields[column], value)) return true;
    fault = FillText(plat::Tr("line %zu: %s \"%s\" is not a whole number from 0 to 255."), row.line, name,
                     ShortExcerpt(row.fields[column]).c_str());
    return false;
}

// A WKT point, "POINT (lon lat)", in any case, with an optional Z or M
// dimension whose values are the file's own. Nothing but a point is taken.
bool ReadWktPoint(const CsvRow& row, std::size_t column, FoundPoint& found, std::string& fault) {
    const std::string lower = LowerCase(row.fields[column]);
    std::string_view text = lower;
    const auto refuse = [&] {
        fault = FillText(plat::Tr("line %zu: the WKT \"%s\" is not a point, POINT (longitude latitude)."), row.line,
                         ShortExcerpt(row.fields[column]).c_str());
        return false;
    };
    if (text.empty()) {
        fault = FillText(plat::Tr("line %zu: the WKT point is missing."), row.line);
        return false;
    }
    if (text.substr(0, 5) != "point") return refuse();
    text.remove_prefix(5);
    text = Trim(text);
    for (std::string_view dimension : {"zm", "z", "m"}) {
        if (text.substr(0, dimension.size()) == dimension) {
            text = Trim(text.substr(dimension.size()));
            break;
        }
    }
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return refuse();
    text = text.substr(1, text.size() - 2);
    std::vector<std::string_view> numbers;
    while (!(text = Trim(text)).empty()) {
        const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
        numbers.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    if (numbers.size() < 2 || numbers.size() > 4 || !ParseDegrees(numbers[0], &found.longitude) ||
        !ParseDegrees(numbers[1], &found.latitude)) {
        return refuse();
    }
    return true;
}

// POI files keep remarks on lines of their own that begin with '#' or ';'
// (blanks before allowed). Such a line is stepped over whole, quotes and
// all; false when the cursor is not at one.
bool SkipCommentLine(CsvCursor& cursor) {
    std::string_view text = cursor.text;
    std::size_t at = cursor.at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '#' && text[at] != ';')) return false;
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    cursor.at = at;
    ++cursor.line;
    return true;
}

// Where the first line that is neither blank nor a remark begins.
std::size_t PastLeadingComments(std::string_view text) {
    CsvCursor cursor{text, 0, 1, ','};
    for (;;) {
        if (SkipCommentLine(cursor)) continue;
        std::size_t at = cursor.at;
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at >= text.size() || (text[at] != '\r' && text[at] != '\n')) return cursor.at;
        if (text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        cursor.at = at;
    }
}

// A file whose first row is two numbers has no header: it is a POI file,
// longitude first.
bool StartsWithPoint(std::string_view text, char delimiter) {
    CsvCursor cursor{text, PastLeadingComments(text), 1, delimiter};
    CsvRow row;
    std::string fault;
    double degrees = 0;
    return ReadCsvRow(cursor, row, 2, fault) && row.fields.size() == 2 &&
           ParseDegrees(CoordinateText(row.fields[0], delimiter), &degrees) &&
           ParseDegrees(CoordinateText(row.fields[1], delimiter), &degrees);
}

// The remark that our own POI files give each point, "attribute1=A
// attribute2=B", brings the attribute bytes back; any other remark is the
// file's own and leaves the defaults.
void ReadAttributeRemark(std::string_view remark, FoundPoint& found) {
    const std::string first = std::string(kAttribute1Name) + "=";
    const std::string second = std::string(" ") + kAttribute2Name + "=";
    const std::size_t between = remark.find(second);
    if (remark.substr(0, first.size()) != first || between == std::string_view::npos) return;
    std::uint8_t attribute1 = 0, attribute2 = 0;
    if (!ParseAttributeByte(remark.substr(first.size(), between - first.size()), &attribute1) ||
        !ParseAttributeByte(remark.substr(between + second.size()), &attribute2)) {
        return;
    }
    found.attribute1 = attribute1;
    found.attribute2 = attribute2;
}

// Longitude and latitude of a POI row, the first two fields.
bool ReadPoiCoordinates(const CsvRow& row, char delimiter, FoundPoint& found, std::string& fault) {
    if (FieldCount(row) < 2) {
        fault = FillText(
            plat::Tr("line %zu: 1 field where a point of a CSV without a header row has longitude, then latitude."),
            row.line);
        return false;
    }
    return ReadCoordinateField(row, 0, Coordinate::Longitude, delimiter, &found.longitude, fault) &&
           ReadCoordinateField(row, 1, Coordinate::Latitude, delimiter, &found.latitude, fault);
}

bool FitsSwapped(double longitude, double latitude) {
    return std::fabs(longitude) <= kMaxLatitudeDegrees && std::fabs(latitude) <= kMaxLongitudeDegrees;
}

// Whether every point of the file, the ones taken so far, the one at hand
// and the rest, would stand on a map with its two columns the other way round.
bool FileFitsSwapped(const MapReadResult& taken, const FoundPoint& atHand, CsvCursor rest) {
    for (const PointRecord& record : taken.records)
        if (std::fabs(DecodeLongitude(record)) > kMaxLatitudeDegrees * kArcSecondsPerDegree) return false;
    if (!FitsSwapped(atHand.longitude, atHand.latitude)) return false;
    CsvRow row;
    std::string fault;
    for (;;) {
        if (SkipCommentLine(rest)) continue;
        if (!ReadCsvRow(rest, row, 2, fault)) return fault.empty();
        if (IsBlankRow(row)) continue;
        FoundPoint found;
        if (!ReadPoiCoordinates(row, rest.delimiter, found, fault) || !FitsSwapped(found.longitude, found.latitude))
            return false;
    }
}

// A CSV without a header row, as POI files have it: longitude, latitude,
// then a name and a remark, both optional; '#' and ';' lines are remarks.
// Latitude and longitude swapped are refused, never guessed: a file that
// fits either way cannot tell.
MapReadResult ReadHeaderlessCsv(CsvCursor cursor, const MapReadOptions& options) {
    constexpr std::size_t kPoiFields = 4;
    MapReadResult result;
    CsvRow row;
    std::string fault;
    for (;;) {
        if (SkipCommentLine(cursor)) continue;
        if (!ReadCsvRow(cursor, row, kPoiFields, fault)) break;
        if (IsBlankRow(row)) continue;
        FoundPoint found;
        found.attribute1 = options.attribute1;
        found.attribute2 = options.attribute2;
        if (!ReadPoiCoordinates(row, cursor.delimiter, found, fault)) return RefuseRead(fault);
        if (row.fields.size() == kPoiFields) ReadAttributeRemark(row.fields[3], found);
        if (std::isfinite(found.latitude) && std::fabs(found.latitude) > kMaxLatitudeDegrees &&
            FileFitsSwapped(result, found, cursor)) {
            return RefuseRead(FillText(plat::Tr("line %zu: the latitude %s is beyond 90 degrees. A CSV without a header "
                                                "row gives longitude first, then latitude; every line of this file fits "
                                                "the other way round, so its two columns seem to be swapped. Add a "
                                                "header row naming them (lat,lon) to read it that way."),
                                       row.line, ShortExcerpt(row.fields[1]).c_str()));
        }
        if (!AddFoundPoint(result, options, found, SourcePlace{"line", row.line})) return result;
    }
    if (!fault.empty()) return RefuseRead(fault);
    result.ok = true;
    return result;
}

}  // namespace

MapReadResult ReadPointsFromCsv(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // The comma first: with it, "11,5;48,1" gives no two numbers.
        for (char poiDelimiter : {',', ';'}) {
            if (StartsWithPoint(text, poiDelimiter))
                return ReadHeaderlessCsv(CsvCursor{text, 0, 1, poiDelimiter}, options);
        }
        CsvCursor cursor{text, 0, 1, FindDelimiter(text)};
        CsvRow row;
        std::string fault;

        bool any = ReadCsvRow(cursor, row, kMaxCsvColumns, fault);
        while (any && IsBlankRow(row)) any = ReadCsvRow(cursor, row, kMaxCsvColumns, fault);
        if (!fault.empty()) return RefuseRead(fault);
        if (!any) return RefuseRead(plat::Tr("The CSV file is empty: it has no header row naming latitude and longitude."));
        if (row.extraFields > 0) {
            return RefuseRead(FillText(plat::Tr("line %zu: the header row has more than the %zu columns a map file may have."),
                                       row.line, kMaxCsvColumns));
        }
        CsvColumns columns;
        if (!FindColumns(row, columns, fault)) return RefuseRead(fault);

        MapReadResult result;
        while (ReadCsvRow(cursor, row, columns.count, fault)) {
            if (IsBlankRow(row)) continue;
            if (FieldCount(row) != columns.count) {
                std::size_t count = FieldCount(row);
                return RefuseRead(FillText(plat::TrN("line %zu: %zu field where the header has %zu.",
                                                     "line %zu: %zu fields where the header has %zu.",
                                                     static_cast<unsigned long>(count)),
                                           row.line, count, columns.count));
            }
            FoundPoint found;
            found.attribute1 = options.attribute1;
            found.attribute2 = options.attribute2;
            const bool located =
                columns.wkt != kNoColumn
                    ? ReadWktPoint(row, columns.wkt, found, fault)
                    : ReadCoordinateField(row, columns.latitude, Coordinate::Latitude, cursor.delimiter,
                                          &found.latitude, fault) &&
                          ReadCoordinateField(row, columns.longitude, Coordinate::Longitude, cursor.delimiter,
                                              &found.longitude, fault);
            if (!located ||
                !ReadAttributeField(row, columns.attribute1, kAttribute1Name, &found.attribute1, fault) ||
                !ReadAttributeField(row, columns.attribute2, kAttribute2Name, &found.attribute2, fault)) {
                return RefuseRead(fault);
            }
            if (!AddFoundPoint(result, options, found, SourcePlace{"line", row.line})) return result;
        }
        if (!fault.empty()) return RefuseRead(fault);
        result.ok = true;
        return result;
    });
}

}  // namespace vz
