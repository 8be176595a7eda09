#include <cstdint>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/map_coordinates.h"
#include "formats/ov2_records.h"

namespace vz {

namespace {

std::int32_t LittleEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Every record says its own length, so the walk moves on by at least a
// header each step and ends in as many steps as the file has records: a
// length of zero, one shorter than its header or one past the end refuses
// the file at once.
MapReadResult ReadPointsFromOv2(std::string_view bytes, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        MapReadResult result;
        std::size_t at = 0;
        std::size_t number = 0;
        while (at < bytes.size()) {
            ++number;
            const auto type = static_cast<unsigned char>(bytes[at]);
            const std::size_t left = bytes.size() - at;
            if (type == kOv2Skipper) {
                // An index over the records that follow: its 21 bytes are
                // stepped over, the records it covers are read as any others.
                if (left < kOv2SkipperSize) {
                    return RefuseRead(FillText(plat::Tr("byte %zu: the file ends inside an index record (%zu of its "
                                                        "%zu bytes)."),
                                               at, left, kOv2SkipperSize));
                }
                at += kOv2SkipperSize;
                continue;
            }
            if (left < kOv2LengthHeaderSize) {
                return RefuseRead(FillText(plat::Tr("byte %zu: the file ends inside the header of a record of type %u."),
                                           at, static_cast<unsigned>(type)));
            }
            const auto length = static_cast<std::uint32_t>(LittleEndian32(bytes, at + 1));
            const std::size_t least = type == kOv2SimplePoint ? kOv2PointHeaderSize + 1 : kOv2LengthHeaderSize;
            if (length < least) {
                return RefuseRead(FillText(plat::Tr("byte %zu: a record of type %u gives its length as %u bytes, less "
                                                    "than its own header. This is no OV2 file, or a damaged one."),
                                           at, static_cast<unsigned>(type), static_cast<unsigned>(length)));
            }
            if (length > left) {
                return RefuseRead(FillText(plat::Tr("byte %zu: a record of type %u gives its length as %u bytes, past "
                                                    "the end of the file (%zu bytes left). This is no OV2 file, or a "
                                                    "damaged one."),
                                           at, static_cast<unsigned>(type), static_cast<unsigned>(length), left));
            }
            // Deleted records and the kinds that carry no simple point are
            // stepped over by their length; only their place is checked.
            if (type == kOv2SimplePoint) {
                FoundPoint found;
                found.longitude = LittleEndian32(bytes, at + 5) / kOv2UnitsPerDegree;
                found.latitude = LittleEndian32(bytes, at + 9) / kOv2UnitsPerDegree;
                found.attribute1 = options.attribute1;
                found.attribute2 = options.attribute2;
                if (!AddFoundPoint(result, options, found, SourcePlace{"record", number})) return result;
            }
            at += length;
        }
        result.ok = true;
        return result;
    });
}

}  // namespace vz
