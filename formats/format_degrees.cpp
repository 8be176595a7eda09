#include <bit>
#include <charconv>
#include <cmath>

#include "formats/map_coordinates.h"

namespace vz {

namespace {

// The smallest arc second value, 2^-149, is 3.9e-49 degrees, and the values
// that read back as it span as much: 50 decimals always find it.
constexpr int kMaxDecimals = 60;

bool ReadsBackAs(std::string_view text, std::uint32_t bits) {
    double degrees = 0;
    return ParseDegrees(text, &degrees) && std::bit_cast<std::uint32_t>(ConvertDegreesToArcSeconds(degrees)) == bits;
}

// One unit of the last decimal more or less than a non-negative decimal
// text such as "12.30" or "0.09": carries and borrows through the point.
std::string StepLastDigit(std::string text, bool up) {
    for (std::size_t i = text.size(); i-- > 0;) {
        char& c = text[i];
        if (c == '.') continue;
        if (up ? c != '9' : c != '0') {
            c = static_cast<char>(up ? c + 1 : c - 1);
            // "09.9" after a borrow reads the same as "9.9"; keep it short.
            if (text.size() > 1 && text[0] == '0' && text[1] != '.') text.erase(0, 1);
            return text;
        }
        c = up ? '0' : '9';
    }
    // Only a step up runs off the front (9.9 -> 10.0); a step down never
    // starts from zero, as it is taken only from a text above the value.
    return "1" + text;
}

}  // namespace

std::string FormatDegrees(float arcSeconds) {
    if (std::isnan(arcSeconds)) return "NaN";
    if (std::isinf(arcSeconds)) return arcSeconds < 0 ? "-infinity" : "infinity";

    // Reading is symmetric about zero, so the magnitude is searched and the
    // sign written in front; that also gives "-0" for negative zero.
    std::string sign = std::signbit(arcSeconds) ? "-" : "";
    float magnitude = std::fabs(arcSeconds);
    auto bits = std::bit_cast<std::uint32_t>(magnitude);
    double degrees = static_cast<double>(magnitude) / kArcSecondsPerDegree;

    // The texts that read back as these bits form one interval, which holds
    // `degrees`. At each number of decimals, the one below or the one above
    // `degrees` is in it if any text of that length is: try the nearer
    // (rounded) one, then the one on the other side.
    // Room for the 35 whole digits of the largest binary32 as well, which
    // messages about records that are not map points show.
    char buffer[48 + kMaxDecimals];
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, decimals).ptr;
        std::string rounded(buffer, end);
        if (ReadsBackAs(rounded, bits)) return sign + rounded;
        double roundedValue = 0;
        ParseDegrees(rounded, &roundedValue);
        if (roundedValue == degrees) continue;
        std::string other = StepLastDigit(rounded, roundedValue < degrees);
        if (ReadsBackAs(other, bits)) return sign + other;
    }
    // Not reached for any finite binary32 (the tests walk the edges); the
    // longest text is still the closest one can get.
    return sign + std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, degrees,
                                                    std::chars_format::fixed, kMaxDecimals).ptr);
}

}  // namespace vz
