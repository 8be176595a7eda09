#include <algorithm>

#include "formats/format_support.h"

namespace vz {

std::vector<std::size_t> IndexLines(std::string_view text) {
    std::vector<std::size_t> lineFeeds;
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        lineFeeds.push_back(i);
    }
    return lineFeeds;
}

std::size_t LineAtOffset(const std::vector<std::size_t>& lineFeeds, std::size_t offset) {
    // Line feeds before the offset, plus one: a binary search, since a
    // reader may ask for every point of a long track.
    auto before = std::lower_bound(lineFeeds.begin(), lineFeeds.end(), offset) - lineFeeds.begin();
    return static_cast<std::size_t>(before) + 1;
}

}  // namespace vz
