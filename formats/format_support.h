// What the readers and writers of the map formats share. For this folder
// only: other folders use map_formats.h and map_coordinates.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/map_formats.h"
#include "platform/translation.h"

namespace vz {

// Where in a file a point or a fault stands, written out only for a message:
// "line 12", "feature 3", "feature 3, point 2". The unit is one of "line",
// "feature", "geometry" and "record".
struct SourcePlace {
    const char* unit = "line";
    std::size_t number = 0;
    std::size_t point = 0;  // 1-based place within a multi-point geometry, 0 for none
};
std::string DescribePlace(const SourcePlace& place);

// A point as a file gives it, before any check.
struct FoundPoint {
    double latitude = 0;
    double longitude = 0;
    std::uint8_t attribute1 = 0;
    std::uint8_t attribute2 = 0;
};

// Appends the point as a record, or refuses the whole read with a message
// naming the place: a coordinate not finite or out of range, or one point
// more than options.maxPoints.
bool AddFoundPoint(MapReadResult& result, const MapReadOptions& options, const FoundPoint& point,
                   const SourcePlace& place);

// A refused read: no records, only the message.
MapReadResult RefuseRead(std::string message);

// An attribute byte as text: a whole number 0 to 255, blanks around allowed.
bool ParseAttributeByte(std::string_view text, std::uint8_t* value);

// What a file may build in memory besides its points, far beyond any real
// file: arrays, objects and elements inside each other; JSON values (16
// bytes each to the GeoJSON reader); XML elements and attributes (some 64
// bytes each to the parser): any number up to kMaxXmlNodes, beyond it one
// for every kMinXmlBytesPerNode bytes of the file, where real files have
// one for every 11 to 16; CSV columns.
constexpr std::size_t kMaxNesting = 128;
constexpr std::size_t kMaxJsonValues = 4u * 1024 * 1024;
constexpr std::size_t kMaxXmlNodes = 64u * 1024;
constexpr std::size_t kMinXmlBytesPerNode = 8;
constexpr std::size_t kMaxCsvColumns = 1024;

// For turning offsets into 1-based line numbers: the lines before each
// block of the text, so that the index stays small however many lines
// there are. The text must outlive it.
struct LineIndex {
    static constexpr std::size_t kBlockSize = 1024;
    std::string_view text;
    std::vector<std::size_t> linesBeforeBlock;
};
LineIndex IndexLines(std::string_view text);
std::size_t LineAtOffset(const LineIndex& index, std::size_t offset);

// A number that this program writes into a message, with the decimal
// separator of the owner's language (never a number quoted from a file).
std::string ShownDecimal(std::string number);
// Degrees as FormatDegrees gives them, for a message: the same, in the
// owner's language ("NaN" stays as it is).
std::string ShownDegrees(float arcSeconds);

// A piece of a file's text for a message: at most about maxBytes, cut at a
// character boundary and marked with "..." where cut.
std::string ShortExcerpt(std::string_view text, std::size_t maxBytes = 40);

// Checks the records of an export against the options: false, with the
// message set, when the export is refused; otherwise result.leftOut and the
// message tell what will be left out. Writers then skip every record that
// IsMapPoint refuses.
bool SelectMapPoints(std::span<const PointRecord> records, const MapWriteOptions& options, MapWriteResult& result);

// Text for XML character data and attribute values.
void AppendXmlEscaped(std::string& out, std::string_view text);

// Runs one exported operation, turning anything thrown (mostly running out
// of memory) into a refusal, so that nothing leaves the folder as an
// exception.
template <typename Result, typename Work>
Result RunWithoutThrowing(Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        Result refused;
        refused.message = plat::Tr("There is not enough memory for so many points.");
        return refused;
    } catch (...) {
        Result refused;
        refused.message = plat::Tr("An internal error stopped the conversion of the points.");
        return refused;
    }
}

}  // namespace vz
