#include <cmath>

#include "core/fill_text.h"
#include "formats/format_support.h"
#include "formats/map_coordinates.h"

namespace vz {

namespace {

// Numbers named in a message; the count tells of the rest.
constexpr std::size_t kNumbersNamed = 10;

std::string ListRecordNumbers(const std::vector<std::size_t>& numbers) {
    std::string list;
    std::size_t named = numbers.size() < kNumbersNamed ? numbers.size() : kNumbersNamed;
    for (std::size_t i = 0; i < named; ++i) {
        const std::string number = std::to_string(numbers[i]);
        if (i == 0)
            list = number;
        else if (i + 1 == numbers.size())
            // TRANSLATORS: the last of a list of record numbers joins the others.
            list = FillText(plat::Tr("%s and %s"), list.c_str(), number.c_str());
        else
            list += ", " + number;
    }
    if (numbers.size() > named) {
        // TRANSLATORS: a list of record numbers, then how many more there are.
        list = FillText(plat::Tr("%s and %zu more"), list.c_str(), numbers.size() - named);
    }
    // TRANSLATORS: one record number, or a list of them ("1, 4 and 7").
    return FillText(plat::TrN("record %s", "records %s", static_cast<unsigned long>(numbers.size())), list.c_str());
}

enum class Coordinate { Latitude, Longitude };

std::string DescribeCoordinate(Coordinate which, float arcSeconds, double limit) {
    const bool latitude = which == Coordinate::Latitude;
    const std::string degrees = ShownDegrees(arcSeconds);
    if (!std::isfinite(arcSeconds))
        return FillText(latitude ? plat::Tr("its latitude is %s") : plat::Tr("its longitude is %s"), degrees.c_str());
    const std::string edge = ShownDegrees(static_cast<float>(limit * kArcSecondsPerDegree));
    return FillText(latitude ? plat::Tr("its latitude %s is beyond %s degrees")
                             : plat::Tr("its longitude %s is beyond %s degrees"),
                    degrees.c_str(), edge.c_str());
}

// Why the first of them cannot stand on a map.
std::string DescribeFault(std::size_t number, const PointRecord& record) {
    float latitude = DecodeLatitude(record);
    bool latitudeFine = std::fabs(latitude) <= kMaxLatitudeDegrees * kArcSecondsPerDegree;
    std::string reason =
        latitudeFine ? DescribeCoordinate(Coordinate::Longitude, DecodeLongitude(record), kMaxLongitudeDegrees)
                     : DescribeCoordinate(Coordinate::Latitude, latitude, kMaxLatitudeDegrees);
    // TRANSLATORS: a record number, then why it cannot stand on a map.
    return FillText(plat::Tr("Record %zu: %s."), number, reason.c_str());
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
        result.message = FillText(plat::Tr("%zu of the %zu records cannot stand on a map (%s). %s Nothing was written."),
                                  numbers.size(), records.size(), which.c_str(), first.c_str());
        return false;
    }
    result.leftOut = numbers.size();
    result.message = FillText(plat::Tr("Left out %zu of the %zu records, which cannot stand on a map (%s). %s"),
                              numbers.size(), records.size(), which.c_str(), first.c_str());
    return true;
}

}  // namespace vz
