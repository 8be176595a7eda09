/*
 * Reads points from GeoJSON text. The text is first built into a flat JsonTree, where a
 * container's members follow it and each node's end gives the index after its subtree. The root is
 * then read as a FeatureCollection, a single Feature or a bare geometry. A feature's properties
 * may set its two attribute bytes over the options, and its geometry is walked recursively. Each
 * position of a Point, MultiPoint, LineString or MultiLineString goes to AddFoundPoint with a
 * SourcePlace. The first refusal stops the walk, and that result is returned.
 */
#include "core/fill_text.h"
#include "formats/json_tree.h"

namespace vz {

namespace {

// GeometryCollections inside each other, deeper than any real file has them.
constexpr int kMaxCollectionDepth = 16;

// Bundles the tree, the caller's options and the result that Refuse writes into, so each reader
// takes one argument. result refers to ReadDocument's local, so a refusal made anywhere is what
// ReadDocument returns.
struct GeoJsonReading {
    const JsonTree& tree;
    const MapReadOptions& options;
    MapReadResult& result;
};

// Replaces the whole result with a refusal that names the place, and returns false so that callers
// can end the walk with return Refuse(...).
bool Refuse(GeoJsonReading& reading, const SourcePlace& place, const std::string& fault) {
    // TRANSLATORS: where in the file (such as "feature 3, point 2"), then what is wrong there.
    reading.result = RefuseRead(FillText(plat::Tr("%s: %s."), DescribePlace(place).c_str(), fault.c_str()));
    return false;
}

// Does no check of its own. Here it is reached only for indexes that Is has accepted or that lie
// inside an accepted container.
const JsonNode& Node(const GeoJsonReading& reading, std::uint32_t value) { return reading.tree.nodes[value]; }

bool Is(const GeoJsonReading& reading, std::uint32_t value, JsonKind kind) {
    // kNoJsonNode, which FindMember gives for an absent key, fails every kind. A missing member
    // and a member of the wrong kind therefore take the same path.
    return value != kNoJsonNode && Node(reading, value).kind == kind;
}

bool IsNumber(const GeoJsonReading& reading, std::uint32_t value) {
    // Any of the three number kinds serves as a coordinate and is read through the node's number
    // field.
    return Is(reading, value, JsonKind::Integer) || Is(reading, value, JsonKind::Unsigned) ||
           Is(reading, value, JsonKind::Float);
}

std::string TypeOf(const GeoJsonReading& reading, std::uint32_t object) {
    std::uint32_t type = FindMember(reading.tree, object, JsonKey::Type);
    // An absent or non-string type gives an empty string, which matches none of the type names it
    // is compared against.
    return Is(reading, type, JsonKind::String) ? std::string(JsonText(reading.tree, type)) : std::string();
}

bool ReadAttribute(GeoJsonReading& reading, std::uint32_t properties, JsonKey key, const char* name,
                   std::uint8_t* value, const SourcePlace& place) {
    std::uint32_t found = FindMember(reading.tree, properties, key);
    // An absent or null attribute leaves the value the caller set, which is the default from the
    // options.
    if (found == kNoJsonNode || Is(reading, found, JsonKind::Null)) return true;
    // Only non-negative integers up to 255 are taken as numbers. A negative Integer or any Float
    // falls through to the refusal.
    if (Is(reading, found, JsonKind::Unsigned) && Node(reading, found).number <= 255) {
        *value = static_cast<std::uint8_t>(Node(reading, found).number);
        return true;
    }
    // Strings are left to ParseAttributeByte. Whatever it refuses is refused here as well.
    if (Is(reading, found, JsonKind::String) && ParseAttributeByte(JsonText(reading.tree, found), value)) return true;
    return Refuse(reading, place,
                  FillText(plat::Tr("%s %s is not a whole number from 0 to 255"), name,
                           DescribeJson(reading.tree, found).c_str()));
}

// found is a copy, so each position fills its own coordinates over the feature's attributes.
// Members after the first two are not looked at.
bool ReadPosition(GeoJsonReading& reading, std::uint32_t position, FoundPoint found, const SourcePlace& place) {
    // [longitude, latitude], perhaps with an altitude after them.
    if (!Is(reading, position, JsonKind::Array) || CountMembers(reading.tree, position) < 2 ||
        !IsNumber(reading, position + 1) || !IsNumber(reading, Node(reading, position + 1).end)) {
        return Refuse(reading, place,
                      FillText(plat::Tr("a position must be [longitude, latitude], not %s"),
                               DescribeJson(reading.tree, position).c_str()));
    }
    // The first member sits right after the array node, at position + 1. The second starts where
    // the first one's subtree ends.
    found.longitude = Node(reading, position + 1).number;
    found.latitude = Node(reading, Node(reading, position + 1).end).number;
    // AddFoundPoint's answer decides whether the walk goes on.
    return AddFoundPoint(reading.result, reading.options, found, place);
}

// The members of an array, in order, until one is refused.
template <typename Read>
bool ReadMembers(GeoJsonReading& reading, std::uint32_t array, Read&& read) {
    // Members lie between array + 1 and the array's end. Stepping to each member's end skips its
    // whole subtree, so nested arrays are passed over as one member. An empty array reads nothing
    // and succeeds.
    for (std::uint32_t member = array + 1; member < Node(reading, array).end; member = Node(reading, member).end) {
        if (!read(member)) return false;
    }
    return true;
}

bool ReadGeometry(GeoJsonReading& reading, std::uint32_t geometry, const FoundPoint& found, SourcePlace& place,
                  bool numberPoints, int depth) {
    if (Is(reading, geometry, JsonKind::Null)) return true;  // a feature without a place
    if (!Is(reading, geometry, JsonKind::Object)) return Refuse(reading, place, plat::Tr("a geometry must be an object"));
    std::string type = TypeOf(reading, geometry);
    if (type == "GeometryCollection") {
        std::uint32_t members = FindMember(reading.tree, geometry, JsonKey::Geometries);
        if (!Is(reading, members, JsonKind::Array)) {
            return Refuse(reading, place, plat::Tr("a GeometryCollection without its \"geometries\" array"));
        }
        // Checked after the geometries array. The top-level geometry is at depth 0, so collections
        // nested 16 deep are read and a 17th is refused; this bounds the recursion.
        if (depth >= kMaxCollectionDepth) return Refuse(reading, place, plat::Tr("GeometryCollections nest too deep"));
        // Every member is read with numberPoints set, so even a lone Point inside a collection
        // counts in place.point. place is shared, so the count runs on across members.
        return ReadMembers(reading, members, [&](std::uint32_t member) {
            return ReadGeometry(reading, member, found, place, true, depth + 1);
        });
    }
    // Areas hold no points of their own.
    if (type == "Polygon" || type == "MultiPolygon") return true;
    if (type != "Point" && type != "MultiPoint" && type != "LineString" && type != "MultiLineString") {
        return Refuse(reading, place,
                      FillText(plat::Tr("\"%s\" is not a GeoJSON geometry type"), ShortExcerpt(type).c_str()));
    }
    std::uint32_t coordinates = FindMember(reading.tree, geometry, JsonKey::Coordinates);
    if (coordinates == kNoJsonNode) return Refuse(reading, place, FillText(plat::Tr("a %s without coordinates"), type.c_str()));
    if (type == "Point") {
        // A Point is numbered only when it stands among other points. A feature whose whole
        // geometry is one Point leaves place.point as it was.
        if (numberPoints) ++place.point;
        return ReadPosition(reading, coordinates, found, place);
    }
    // Reads one array of positions and raises place.point once per position. It serves for the
    // whole coordinates of a MultiPoint or LineString, or for one line of a MultiLineString. For
    // example, a LineString of three positions raises the count by three.
    auto readPositions = [&](std::uint32_t positions) {
        if (!Is(reading, positions, JsonKind::Array)) {
            return Refuse(reading, place, FillText(plat::Tr("the coordinates of a %s must be arrays"), type.c_str()));
        }
        return ReadMembers(reading, positions, [&](std::uint32_t position) {
            ++place.point;
            return ReadPosition(reading, position, found, place);
        });
    };
    // A MultiLineString holds an array of position arrays, and its point numbers run on across its
    // lines.
    if (type != "MultiLineString") return readPositions(coordinates);
    if (!Is(reading, coordinates, JsonKind::Array)) {
        return Refuse(reading, place, FillText(plat::Tr("the coordinates of a %s must be arrays"), type.c_str()));
    }
    return ReadMembers(reading, coordinates, readPositions);
}

// place is taken by value, so each feature's point count starts afresh from the place its caller
// built.
bool ReadFeature(GeoJsonReading& reading, std::uint32_t feature, SourcePlace place) {
    if (!Is(reading, feature, JsonKind::Object) || TypeOf(reading, feature) != "Feature") {
        return Refuse(reading, place, plat::Tr("this is not a Feature"));
    }
    // Attributes start from the options and may be overridden by the properties. Every point of
    // the feature then gets them through copies of found.
    FoundPoint found;
    found.attribute1 = reading.options.attribute1;
    found.attribute2 = reading.options.attribute2;
    std::uint32_t properties = FindMember(reading.tree, feature, JsonKey::Properties);
    // A properties member that is absent, null or not an object is passed over. Both attributes
    // must read before any geometry is read.
    if (Is(reading, properties, JsonKind::Object) &&
        !(ReadAttribute(reading, properties, JsonKey::Attribute1, kAttribute1Name, &found.attribute1, place) &&
          ReadAttribute(reading, properties, JsonKey::Attribute2, kAttribute2Name, &found.attribute2, place))) {
        return false;
    }
    std::uint32_t geometry = FindMember(reading.tree, feature, JsonKey::Geometry);
    // A missing geometry member is refused, while a geometry of null is accepted in ReadGeometry.
    if (geometry == kNoJsonNode) return Refuse(reading, place, plat::Tr("a Feature without a geometry"));
    // Only a top-level object geometry other than a Point numbers its points.
    bool numberPoints = Is(reading, geometry, JsonKind::Object) && TypeOf(reading, geometry) != "Point";
    return ReadGeometry(reading, geometry, found, place, numberPoints, 0);
}

MapReadResult ReadDocument(const JsonTree& tree, const MapReadOptions& options) {
    MapReadResult result;
    GeoJsonReading reading{tree, options, result};
    constexpr std::uint32_t document = 0;
    std::string type = Is(reading, document, JsonKind::Object) ? TypeOf(reading, document) : std::string();
    // A root that is not an object with a string type is refused before anything is read.
    if (type.empty()) return RefuseRead(plat::Tr("This is not GeoJSON: the file is no object with a \"type\"."));

    if (type == "FeatureCollection") {
        std::uint32_t features = FindMember(tree, document, JsonKey::Features);
        if (!Is(reading, features, JsonKind::Array)) {
            return RefuseRead(plat::Tr("This is not GeoJSON: a FeatureCollection without its \"features\" array."));
        }
        std::size_t number = 0;
        // Features are numbered from 1 in array order. The number rises before each read, so a
        // refusal names the feature it came from.
        if (!ReadMembers(reading, features, [&](std::uint32_t feature) {
                return ReadFeature(reading, feature, SourcePlace{"feature", ++number});
            })) {
            return result;
        }
    } else if (type == "Feature") {
        if (!ReadFeature(reading, document, SourcePlace{"feature", 1})) return result;
    } else {
        // A bare geometry has no properties, so it takes the options' attributes and is reported
        // as geometry 1.
        FoundPoint found;
        found.attribute1 = options.attribute1;
        found.attribute2 = options.attribute2;
        SourcePlace place{"geometry", 1};
        if (!ReadGeometry(reading, document, found, place, type != "Point", 0)) return result;
    }
    // The early returns above never set ok.
    result.ok = true;
    return result;
}

}  // namespace

// The whole read runs inside RunWithoutThrowing, and the tree is built and dropped within it.
MapReadResult ReadPointsFromGeoJson(std::string_view text, const MapReadOptions& options) noexcept {
    return RunWithoutThrowing<MapReadResult>([&] {
        // Built from the parser's events: no tree of the library's own,
        // whose size is many times the file's.
        JsonTree tree;
        MapReadResult result;
        // Text that does not parse returns the result BuildJsonTree filled in, before any GeoJSON
        // rule is checked.
        if (!BuildJsonTree(text, tree, result)) return result;
        return ReadDocument(tree, options);
    });
}

}  // namespace vz
