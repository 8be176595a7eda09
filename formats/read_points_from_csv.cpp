#include <algorithm>
#include <cctype>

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
            fault = "line " + std::to_string(row.line) + ": a quoted field is not closed.";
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
        fault = "line " + std::to_string(cursor.line) + ": text follows the closing quote of a field.";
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
};

bool FindColumns(const CsvRow& header, CsvColumns& columns, std::string& fault) {
    columns.count = header.fields.size();
    auto claim = [&](std::size_t& column, std::size_t index, const char* what) {
        if (column != kNoColumn) {
            fault = "line " + std::to_string(header.line) + ": the header names two " + what + " columns (" +
                    std::to_string(column + 1) + " and " + std::to_string(index + 1) + ").";
            return false;
        }
        column = index;
        return true;
    };
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        std::string name = LowerCase(header.fields[i]);
        bool claimed = true;
        if (name == "lat" || name == "latitude") claimed = claim(columns.latitude, i, "latitude");
        else if (name == "lon" || name == "lng" || name == "long" || name == "longitude")
            claimed = claim(columns.longitude, i, "longitude");
        else if (name == kAttribute1Name) claimed = claim(columns.attribute1, i, kAttribute1Name);
        else if (name == kAttribute2Name) claimed = claim(columns.attribute2, i, kAttribute2Name);
        if (!claimed) return false;
    }
    if (columns.latitude == kNoColumn || columns.longitude == kNoColumn) {
        fault = "line " + std::to_string(header.line) + ": the header row names no " +
                (columns.latitude == kNoColumn ? "latitude column (lat or latitude)"
                                               : "longitude column (lon, lng, long or longitude)") +
                ".";
        return false;
    }
    return true;
}

bool ReadCoordinateField(const CsvRow& row, std::size_t column, const char* name, char delimiter, double* degrees,
                         std::string& fault) {
    std::string value = row.fields[column];
    // Where the semicolon separates fields, the comma is often the decimal sign.
    if (delimiter == ';' && value.find('.') == std::string::npos && std::count(value.begin(), value.end(), ',') == 1) {
        std::replace(value.begin(), value.end(), ',', '.');
    }
    if (value.empty()) {
        fault = "line " + std::to_string(row.line) + ": the " + name + " is missing.";
        return false;
    }
    if (!ParseDegrees(value, degrees)) {
        fault = "line " + std::to_string(row.line) + ": the " + name + " \"" + ShortExcerpt(row.fields[column]) +
                "\" is not a number of degrees.";
        return false;
    }
    return true;
}

bool ReadAttributeField(const CsvRow& row, std::size_t column, const char* name, std::uint8_t* value,
                        std::string& fault) {
    if (column == kNoColumn || row.fields[column].empty()) return true;
    if (ParseAttributeByte(row.fields[column], value)) return true;
    fault = "line " + std::to_string(row.line) + ": " + name + " \"" + ShortExcerpt(row.fields[column]) +
            "\" is not a whole number from 0 to 255.";
    return false;
}

}  // namespace

MapReadResult ReadPointsFromCsv(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        CsvCursor cursor{text, 0, 1, FindDelimiter(text)};
        CsvRow row;
        std::string fault;

        bool any = ReadCsvRow(cursor, row, kMaxCsvColumns, fault);
        while (any && IsBlankRow(row)) any = ReadCsvRow(cursor, row, kMaxCsvColumns, fault);
        if (!fault.empty()) return RefuseRead(fault);
        if (!any) return RefuseRead("The CSV file is empty: it has no header row naming latitude and longitude.");
        if (row.extraFields > 0) {
            return RefuseRead("line " + std::to_string(row.line) + ": the header row has more than the " +
                              std::to_string(kMaxCsvColumns) + " columns a map file may have.");
        }
        CsvColumns columns;
        if (!FindColumns(row, columns, fault)) return RefuseRead(fault);

        MapReadResult result;
        while (ReadCsvRow(cursor, row, columns.count, fault)) {
            if (IsBlankRow(row)) continue;
            if (FieldCount(row) != columns.count) {
                std::size_t count = FieldCount(row);
                return RefuseRead("line " + std::to_string(row.line) + ": " + std::to_string(count) +
                                  (count == 1 ? " field" : " fields") + " where the header has " +
                                  std::to_string(columns.count) + ".");
            }
            FoundPoint found;
            found.attribute1 = options.attribute1;
            found.attribute2 = options.attribute2;
            if (!ReadCoordinateField(row, columns.latitude, "latitude", cursor.delimiter, &found.latitude, fault) ||
                !ReadCoordinateField(row, columns.longitude, "longitude", cursor.delimiter, &found.longitude, fault) ||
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
