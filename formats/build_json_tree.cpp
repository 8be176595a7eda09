#include <nlohmann/json.hpp>

#include "core/fill_text.h"
#include "formats/json_tree.h"

namespace vz {

namespace {

using Json = nlohmann::json;

JsonKey KeyOf(std::string_view name) {
    struct Known {
        std::string_view name;
        JsonKey key;
    };
    static constexpr Known kKnown[] = {
        {"type", JsonKey::Type},
        {"features", JsonKey::Features},
        {"geometry", JsonKey::Geometry},
        {"geometries", JsonKey::Geometries},
        {"coordinates", JsonKey::Coordinates},
        {"properties", JsonKey::Properties},
        {kAttribute1Name, JsonKey::Attribute1},
        {kAttribute2Name, JsonKey::Attribute2},
    };
    for (const Known& known : kKnown) {
        if (known.name == name) return known.key;
    }
    return JsonKey::Other;
}

// A JSON pointer token: "~" and "/" escaped, cut short.
std::string PointerToken(std::string_view name) {
    std::string token;
    for (char c : ShortExcerpt(name, 24)) {
        if (c == '~') token += "~0";
        else if (c == '/') token += "~1";
        else token += c;
    }
    return token;
}

// Takes the parser's events and appends nodes. The parser itself keeps
// its nesting in a stack of its own, never in recursion; the limits are
// kept here.
struct TreeBuilder {
    JsonTree& tree;
    std::vector<std::uint32_t> open;      // containers not yet closed, outermost first
    std::vector<std::string> openNames;   // the member name each of them stands under ("" for none)
    JsonKey pendingKey = JsonKey::None;
    std::string pendingName;
    std::string fault;                    // why the build stopped, the place first

    // The pointer of the value about to be added.
    std::string PointerToNext() const {
        std::string pointer;
        for (std::size_t level = 0; level < open.size(); ++level) {
            const JsonNode& container = tree.nodes[open[level]];
            bool last = level + 1 == open.size();
            if (container.kind == JsonKind::Object) {
                pointer.push_back('/');
                pointer.append(PointerToken(last ? pendingName : openNames[level + 1]));
                continue;
            }
            std::uint32_t child = last ? static_cast<std::uint32_t>(tree.nodes.size()) : open[level + 1];
            std::size_t index = 0;
            for (std::uint32_t member = open[level] + 1; member < child; member = tree.nodes[member].end) ++index;
            pointer.push_back('/');
            pointer.append(std::to_string(index));
        }
        // TRANSLATORS: the whole GeoJSON document, as the place of a fault ("at the top: ...").
        return pointer.empty() ? std::string(plat::Tr("the top")) : ShortExcerpt(pointer, 72);
    }

    bool Add(JsonKind kind, double number = 0) {
        if (tree.nodes.size() >= kMaxJsonValues) {
            fault = FillText(plat::Tr("at %s: this GeoJSON file holds more than the %zu values a map file may hold."),
                             PointerToNext().c_str(), kMaxJsonValues);
            return false;
        }
        JsonNode& node = tree.nodes.emplace_back();
        node.number = number;
        node.kind = kind;
        node.key = pendingKey;
        node.end = static_cast<std::uint32_t>(tree.nodes.size());
        pendingKey = JsonKey::None;
        return true;
    }

    bool Open(JsonKind kind) {
        if (open.size() >= kMaxNesting) {
            fault = FillText(plat::Tr("at %s: this GeoJSON file nests arrays and objects deeper than %zu levels."),
                             PointerToNext().c_str(), kMaxNesting);
            return false;
        }
        std::string name = std::move(pendingName);
        pendingName.clear();
        if (!Add(kind)) return false;
        open.push_back(static_cast<std::uint32_t>(tree.nodes.size() - 1));
        openNames.push_back(std::move(name));
        return true;
    }

    bool Close() {
        tree.nodes[open.back()].end = static_cast<std::uint32_t>(tree.nodes.size());
        open.pop_back();
        openNames.pop_back();
        return true;
    }

    bool null() { return Add(JsonKind::Null); }
    bool boolean(bool value) { return Add(JsonKind::Boolean, value ? 1 : 0); }
    bool number_integer(Json::number_integer_t value) { return Add(JsonKind::Integer, static_cast<double>(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Add(JsonKind::Unsigned, static_cast<double>(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Add(JsonKind::Float, value); }
    bool string(Json::string_t& value) {
        std::uint32_t offset = static_cast<std::uint32_t>(tree.pool.size());
        if (!Add(JsonKind::String)) return false;
        tree.pool += value;
        tree.nodes.back().text[0] = offset;
        tree.nodes.back().text[1] = static_cast<std::uint32_t>(value.size());
        return true;
    }
    bool binary(Json::binary_t&) { return Add(JsonKind::Null); }  // not in JSON text
    bool start_object(std::size_t) { return Open(JsonKind::Object); }
    bool key(Json::string_t& name) {
        pendingKey = KeyOf(name);
        pendingName = ShortExcerpt(name, 24);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(JsonKind::Array); }
    bool end_array() { return Close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        const std::size_t line = LineAtOffset(IndexLines(textForLines), position > 0 ? position - 1 : 0);
        std::string what = error.what();
        if (error.id == 406) {
            // A number beyond a double: "number overflow parsing '1e400'".
            std::size_t first = what.find('\'');
            std::size_t last = what.rfind('\'');
            std::string number = first < last ? what.substr(first + 1, last - first - 1) : std::string("?");
            fault = FillText(plat::Tr("line %zu: this GeoJSON file has a number too large to read (%s)."), line,
                             ShortExcerpt(number).c_str());
            return false;
        }
        // The library's text reads "[json.exception.parse_error.101] parse
        // error at line 3, column 5: syntax error ..."; keep the part after
        // the place (cut short: it may quote a whole token), and name the
        // line ourselves.
        std::size_t colon = what.find(": ");
        std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
        // The parser's own words stay as it gives them.
        fault = FillText(plat::Tr("line %zu: this GeoJSON file is not well-formed JSON (%s)."), line,
                         ShortExcerpt(detail, 160).c_str());
        return false;
    }

    std::string_view textForLines;
};

}  // namespace

bool BuildJsonTree(std::string_view text, JsonTree& tree, MapReadResult& result) {
    TreeBuilder builder{tree, {}, {}, JsonKey::None, {}, {}, text};
    // A string longer than the pool's offsets is no map file; the caller
    // keeps files far below this.
    if (text.size() >= kNoJsonNode) {
        result = RefuseRead(plat::Tr("This GeoJSON file is too large."));
        return false;
    }
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        result = RefuseRead(builder.fault.empty() ? std::string(plat::Tr("This GeoJSON file could not be read.")) : builder.fault);
        return false;
    }
    return true;
}

}  // namespace vz
