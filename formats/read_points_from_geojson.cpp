#include <nlohmann/json.hpp>

#include "formats/format_support.h"

namespace vz {

namespace {

using Json = nlohmann::json;

// GeometryCollections inside each other, deeper than any real file has them.
constexpr int kMaxCollectionDepth = 16;

struct GeoJsonReading {
    const MapReadOptions& options;
    MapReadResult& result;
};

bool Refuse(GeoJsonReading& reading, const SourcePlace& place, const std::string& fault) {
    reading.result = RefuseRead(DescribePlace(place) + ": " + fault + ".");
    return false;
}

std::string TypeOf(const Json& object) {
    auto type = object.find("type");
    return type != object.end() && type->is_string() ? type->get<std::string>() : std::string();
}

bool ReadAttribute(GeoJsonReading& reading, const Json& properties, const char* name, std::uint8_t* value,
                   const SourcePlace& place) {
    auto found = properties.find(name);
    if (found == properties.end() || found->is_null()) return true;
    if (found->is_number_unsigned() && found->get<std::uint64_t>() <= 255) {
        *value = static_cast<std::uint8_t>(found->get<std::uint64_t>());
        return true;
    }
    if (found->is_string() && ParseAttributeByte(found->get_ref<const std::string&>(), value)) return true;
    return Refuse(reading, place, std::string(name) + " " + found->dump() + " is not a whole number from 0 to 255");
}

bool ReadPosition(GeoJsonReading& reading, const Json& position, FoundPoint found, const SourcePlace& place) {
    // [longitude, latitude], perhaps with an altitude after them.
    if (!position.is_array() || position.size() < 2 || !position[0].is_number() || !position[1].is_number()) {
        return Refuse(reading, place, "a position must be [longitude, latitude], not " + position.dump());
    }
    found.longitude = position[0].get<double>();
    found.latitude = position[1].get<double>();
    return AddFoundPoint(reading.result, reading.options, found, place);
}

bool ReadGeometry(GeoJsonReading& reading, const Json& geometry, const FoundPoint& found, SourcePlace& place,
                  bool numberPoints, int depth) {
    if (geometry.is_null()) return true;  // a feature without a place
    if (!geometry.is_object()) return Refuse(reading, place, "a geometry must be an object");
    std::string type = TypeOf(geometry);
    if (type == "GeometryCollection") {
        auto members = geometry.find("geometries");
        if (members == geometry.end() || !members->is_array()) {
            return Refuse(reading, place, "a GeometryCollection without its \"geometries\" array");
        }
        if (depth >= kMaxCollectionDepth) return Refuse(reading, place, "GeometryCollections nest too deep");
        for (const Json& member : *members) {
            if (!ReadGeometry(reading, member, found, place, true, depth + 1)) return false;
        }
        return true;
    }
    // Areas hold no points of their own.
    if (type == "Polygon" || type == "MultiPolygon") return true;
    if (type != "Point" && type != "MultiPoint" && type != "LineString" && type != "MultiLineString") {
        return Refuse(reading, place, "\"" + type + "\" is not a GeoJSON geometry type");
    }
    auto coordinates = geometry.find("coordinates");
    if (coordinates == geometry.end()) return Refuse(reading, place, "a " + type + " without coordinates");
    if (type == "Point") {
        if (numberPoints) ++place.point;
        return ReadPosition(reading, *coordinates, found, place);
    }
    auto readPositions = [&](const Json& positions) {
        if (!positions.is_array()) return Refuse(reading, place, "the coordinates of a " + type + " must be arrays");
        for (const Json& position : positions) {
            ++place.point;
            if (!ReadPosition(reading, position, found, place)) return false;
        }
        return true;
    };
    if (type != "MultiLineString") return readPositions(*coordinates);
    if (!coordinates->is_array()) return Refuse(reading, place, "the coordinates of a " + type + " must be arrays");
    for (const Json& line : *coordinates) {
        if (!readPositions(line)) return false;
    }
    return true;
}

bool ReadFeature(GeoJsonReading& reading, const Json& feature, SourcePlace place) {
    if (!feature.is_object() || TypeOf(feature) != "Feature") return Refuse(reading, place, "this is not a Feature");
    FoundPoint found;
    found.attribute1 = reading.options.attribute1;
    found.attribute2 = reading.options.attribute2;
    auto properties = feature.find("properties");
    if (properties != feature.end() && properties->is_object() &&
        !(ReadAttribute(reading, *properties, kAttribute1Name, &found.attribute1, place) &&
          ReadAttribute(reading, *properties, kAttribute2Name, &found.attribute2, place))) {
        return false;
    }
    auto geometry = feature.find("geometry");
    if (geometry == feature.end()) return Refuse(reading, place, "a Feature without a geometry");
    bool numberPoints = geometry->is_object() && TypeOf(*geometry) != "Point";
    return ReadGeometry(reading, *geometry, found, place, numberPoints, 0);
}

MapReadResult ReadDocument(const Json& document, const MapReadOptions& options) {
    MapReadResult result;
    GeoJsonReading reading{options, result};
    std::string type = document.is_object() ? TypeOf(document) : std::string();
    if (type.empty()) return RefuseRead("This is not GeoJSON: the file is no object with a \"type\".");

    if (type == "FeatureCollection") {
        auto features = document.find("features");
        if (features == document.end() || !features->is_array()) {
            return RefuseRead("This is not GeoJSON: a FeatureCollection without its \"features\" array.");
        }
        std::size_t number = 0;
        for (const Json& feature : *features) {
            if (!ReadFeature(reading, feature, SourcePlace{"feature", ++number})) return result;
        }
    } else if (type == "Feature") {
        if (!ReadFeature(reading, document, SourcePlace{"feature", 1})) return result;
    } else {
        FoundPoint found;
        found.attribute1 = options.attribute1;
        found.attribute2 = options.attribute2;
        SourcePlace place{"geometry", 1};
        if (!ReadGeometry(reading, document, found, place, type != "Point", 0)) return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

MapReadResult ReadPointsFromGeoJson(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        Json document;
        try {
            document = Json::parse(text.begin(), text.end());
        } catch (const Json::parse_error& error) {
            // The library's text reads "[json.exception.parse_error.101] parse
            // error at line 3, column 5: syntax error ..."; keep the part after
            // the place, and name the line ourselves.
            std::string what = error.what();
            std::size_t colon = what.find(": ");
            std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
            std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
            return RefuseRead("line " + std::to_string(LineAtOffset(IndexLines(text), offset)) +
                              ": this GeoJSON file is not well-formed JSON (" + detail + ").");
        } catch (const Json::out_of_range& error) {
            // A number beyond a double, as "number overflow parsing '1e400'",
            // without a place: the first occurrence of its text gives the line.
            std::string what = error.what();
            std::size_t open = what.find('\'');
            std::size_t close = what.rfind('\'');
            std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string("?");
            std::size_t at = text.find(number);
            std::string fault = "GeoJSON file has a number too large to read (" + number + ").";
            if (at == std::string_view::npos) return RefuseRead("This " + fault);
            return RefuseRead("line " + std::to_string(LineAtOffset(IndexLines(text), at)) + ": this " + fault);
        }
        try {
            return ReadDocument(document, options);
        } catch (const Json::exception& error) {
            // Every access above checks its type first; this is a last guard.
            return RefuseRead(std::string("This GeoJSON file could not be read: ") + error.what());
        }
    });
}

}  // namespace vz
