// A JSON document as the GeoJSON reader keeps it: one flat array of small
// nodes in document order, each container followed by its members, instead
// of a tree of maps and vectors many times the size of the file. For this
// folder only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "formats/format_support.h"

namespace vz {

enum class JsonKind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

// The member names that GeoJSON gives a meaning to; any other is kept only
// as Other.
enum class JsonKey : std::uint8_t {
    None,  // not an object's member
    Other,
    Type,
    Features,
    Geometry,
    Geometries,
    Coordinates,
    Properties,
    Attribute1,
    Attribute2,
};

struct JsonNode {
    union {
        double number;             // numbers; booleans as 0 or 1
        std::uint32_t text[2];     // strings: offset and length in the pool
    };
    std::uint32_t end = 0;  // the index after this value and all its members
    JsonKind kind = JsonKind::Null;
    JsonKey key = JsonKey::None;
};

struct JsonTree {
    std::deque<JsonNode> nodes;  // grows without copying what it holds
    std::string pool;            // the text of every string
};

constexpr std::uint32_t kNoJsonNode = 0xFFFFFFFFu;

// Parses the text into the tree, refusing a file that is not JSON, nests
// deeper than kMaxNesting or holds more than kMaxJsonValues values. False
// with result refused and the line or the JSON pointer of the place named.
bool BuildJsonTree(std::string_view text, JsonTree& tree, MapReadResult& result);

// The last member of an object with that name (as a JSON reader keeps the
// last of repeated names), or kNoJsonNode.
std::uint32_t FindMember(const JsonTree& tree, std::uint32_t object, JsonKey key);
std::size_t CountMembers(const JsonTree& tree, std::uint32_t container);
std::string_view JsonText(const JsonTree& tree, std::uint32_t string);
// A value as JSON for a message: at most a short excerpt, objects as {...}.
std::string DescribeJson(const JsonTree& tree, std::uint32_t value);

}  // namespace vz
