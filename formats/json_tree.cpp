/*
 * Reads and describes values in the flat JsonTree, where each node's end is the index just past it
 * and all its members. To walk a container, start at the node after it and jump from each member
 * to that member's end, which visits direct members only. DescribeJson builds a short JSON-like
 * excerpt of a value for messages from the helpers that print scalars, strings and numbers.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "formats/json_tree.h"

namespace vz {

// Every member is scanned and found is overwritten on each match, so with a repeated name the last
// one wins. A name that never occurs leaves kNoJsonNode.
std::uint32_t FindMember(const JsonTree& tree, std::uint32_t object, JsonKey key) {
    std::uint32_t found = kNoJsonNode;
    for (std::uint32_t member = object + 1; member < tree.nodes[object].end; member = tree.nodes[member].end) {
        if (tree.nodes[member].key == key) found = member;
    }
    return found;
}

std::size_t CountMembers(const JsonTree& tree, std::uint32_t container) {
    std::size_t count = 0;
    for (std::uint32_t member = container + 1; member < tree.nodes[container].end; member = tree.nodes[member].end) {
        ++count;
    }
    return count;
}

// text[0] is the offset and text[1] the length in the pool. Only a String node holds them, since
// the union holds a number otherwise.
std::string_view JsonText(const JsonTree& tree, std::uint32_t string) {
    const JsonNode& node = tree.nodes[string];
    return std::string_view(tree.pool).substr(node.text[0], node.text[1]);
}

namespace {

std::string DescribeNumber(const JsonNode& node) {
    // Integer and Unsigned nodes below about 9.2e18 in magnitude fit a long long, so they print as
    // whole numbers, e.g. 42 as "42". Floats and larger values take the shortest double form.
    if (node.kind != JsonKind::Float && std::fabs(node.number) < 9.2e18) {
        // Whole numbers as they were written, unless beyond a double's
        // exact range, which only a message shows.
        char buffer[32];
        auto written = node.kind == JsonKind::Unsigned
                           ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long long>(node.number))
                           : std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(node.number));
        return std::string(buffer, written.ptr);
    }
    char buffer[32];
    std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, node.number).ptr);
    // Marks a float that printed with no point or exponent, so 3.0 shows as "3.0" rather than
    // looking whole.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string DescribeString(std::string_view text) {
    std::string quoted = "\"";
    // The text is cut to about 24 bytes before escaping, so the quoted result can be longer than
    // that.
    for (char c : ShortExcerpt(text, 24)) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string DescribeScalar(const JsonTree& tree, std::uint32_t value) {
    const JsonNode& node = tree.nodes[value];
    switch (node.kind) {
        case JsonKind::Null: return "null";
        case JsonKind::Boolean: return node.number != 0 ? "true" : "false";
        case JsonKind::String: return DescribeString(JsonText(tree, value));
        case JsonKind::Object: return "{...}";
        case JsonKind::Array: return "[...]";
        default: return DescribeNumber(node);
    }
}

}  // namespace

std::string DescribeJson(const JsonTree& tree, std::uint32_t value) {
    // In document order, closing each array where its members end; a
    // stack as deep as the text shown, which stays short.
    constexpr std::size_t kMaxShown = 40;
    std::string shown;
    std::vector<std::uint32_t> arrayEnds;
    bool comma = false;
    // Visits the nodes inside value in index order. Arrays are entered node by node, while any
    // other value, objects included, is printed whole and skipped to its end.
    for (std::uint32_t at = value; at < tree.nodes[value].end;) {
        // Closes each array whose end has been reached before the next node is printed. One node
        // can close several nested arrays.
        while (!arrayEnds.empty() && arrayEnds.back() <= at) {
            shown += ']';
            arrayEnds.pop_back();
            comma = true;
        }
        // The length is checked only before each new item, so the text can pass kMaxShown by one
        // item before the ellipsis.
        if (shown.size() > kMaxShown) return shown + "...";
        if (comma) shown += ',';
        const JsonNode& node = tree.nodes[at];
        if (node.kind == JsonKind::Array) {
            shown += '[';
            arrayEnds.push_back(node.end);
            comma = false;
            ++at;
            continue;
        }
        shown += DescribeScalar(tree, at);
        comma = true;
        at = node.end;
    }
    // Closes the arrays still open when the walk reaches the value's end, e.g. two for [[1,2]].
    shown.append(arrayEnds.size(), ']');
    return shown;
}

}  // namespace vz
