#include <cmath>

#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Numbers named in a message; the count tells of the rest.
constexpr std::size_t kNumbersNamed = 10;

std::string ListRecordNumbers(const std::vector<std::size_t>& numbers) {
    std::string text = numbers.size() == 1 ? "record " : "records ";
    std::size_t named = numbers.size() < kNumbersNamed ? numbers.size() : kNumbersNamed;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += (i + 1 == numbers.size()) ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    if (numbers.size() > named) text += " and " + std::to_string(numbers.size() - named) + " more";
    return text;
}

std::string DescribeCoordinate(const char* name, float arcSeconds, double limit) {
    std::string degrees = FormatDegrees(arcSeconds);
    if (!std::isfinite(arcSeconds)) return std::string("its ") + name + " is " + degrees;
    std::string edge = FormatDegrees(static_cast<float>(limit * kArcSecondsPerDegree));
    return std::string("its ") + name + " " + degrees + " is beyond " + edge + " degrees";
}

// Why the first of them cannot stand on a map.
std::string DescribeFault(std::size_t number, const PointRecord& record) {
    float latitude = DecodeLatitude(record);
    bool latitudeFine = std::fabs(latitude) <= kMaxLatitudeDegrees * kArcSecondsPerDegree;
    std::string reason = latitudeFine ? DescribeCoordinate("longitude", DecodeLongitude(record), kMaxLongitudeDegrees)
                                      : DescribeCoordinate("latitude", latitude, kMaxLatitudeDegrees);
    return "Record " + std::to_string(number) + ": " + reason + ".";
}

}  // namespace

bool SelectMapPoints(std::span<const PointRecord> records, const MapWriteOptions& options, MapWriteResult& result) {
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!IsMapPoint(records[i])) numbers.push_back(i + 1);
    }
    result.leftOut = 0;
    result.message.clear();
    if (numbers.empty()) return true;

    std::string which = ListRecordNumbers(numbers);
    std::string first = DescribeFault(numbers.front(), records[numbers.front() - 1]);
    if (!options.leaveOutNonMapPoints) {
        result.message = std::to_string(numbers.size()) + " of the " + std::to_string(records.size()) +
                         " records cannot stand on a map (" + which + "). " + first + " Nothing was written.";
        return false;
    }
    result.leftOut = numbers.size();
    result.message = "Left out " + std::to_string(numbers.size()) + " of the " + std::to_string(records.size()) +
                     " records, which cannot stand on a map (" + which + "). " + first;
    return true;
}

}  // namespace vz
