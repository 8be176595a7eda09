// Records for the map format tests: built from arc seconds or degrees,
// drawn at random, compared and printed byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/point_record.h"
#include "formats/map_coordinates.h"

namespace vztest {

inline vz::PointRecord Record(float latitude, float longitude, std::uint8_t attribute1 = 0,
                              std::uint8_t attribute2 = 0) {
    return vz::MakePointRecord(latitude, longitude, attribute1, attribute2);
}

// From degrees as a file writes them, multiplied and rounded here by hand.
inline vz::PointRecord DegreesRecord(double latitude, double longitude, std::uint8_t attribute1 = 0,
                                     std::uint8_t attribute2 = 0) {
    return Record(static_cast<float>(latitude * 3600.0), static_cast<float>(longitude * 3600.0), attribute1,
                  attribute2);
}

inline std::string Hex(const vz::PointRecord& record) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : record.bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

inline std::vector<std::string> Hex(const std::vector<vz::PointRecord>& records) {
    std::vector<std::string> texts;
    for (const auto& record : records) texts.push_back(Hex(record));
    return texts;
}

inline float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

constexpr float kMaxLatitude = 324000.0f;   // 90 degrees in arc seconds
constexpr float kMaxLongitude = 648000.0f;  // 180 degrees

// Any binary32 of magnitude up to limit, every bit pattern equally likely,
// either sign: small, subnormal and large values alike.
inline float RandomCoordinate(std::mt19937& random, float limit) {
    std::uniform_int_distribution<std::uint32_t> magnitude(0, Bits(limit));
    float value = FromBits(magnitude(random));
    return (random() & 1) ? -value : value;
}

inline std::vector<vz::PointRecord> RandomMapPoints(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<vz::PointRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(Record(RandomCoordinate(random, kMaxLatitude), RandomCoordinate(random, kMaxLongitude),
                                 static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())));
    }
    return records;
}

}  // namespace vztest
