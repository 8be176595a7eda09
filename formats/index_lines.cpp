#include <algorithm>

#include "formats/format_support.h"

namespace vz {

LineIndex IndexLines(std::string_view text) {
    LineIndex index{text, {}};
    index.linesBeforeBlock.reserve(text.size() / LineIndex::kBlockSize + 1);
    std::size_t lines = 0;
    for (std::size_t block = 0; block < text.size(); block += LineIndex::kBlockSize) {
        index.linesBeforeBlock.push_back(lines);
        std::string_view piece = text.substr(block, LineIndex::kBlockSize);
        lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    }
    return index;
}

std::size_t LineAtOffset(const LineIndex& index, std::size_t offset) {
    // Only the line feeds of one block are counted, since a reader may ask
    // for every point of a long track.
    offset = std::min(offset, index.text.size());
    if (index.linesBeforeBlock.empty()) return 1;  // no text
    std::size_t block = std::min(offset / LineIndex::kBlockSize, index.linesBeforeBlock.size() - 1);
    std::size_t start = block * LineIndex::kBlockSize;
    std::string_view piece = index.text.substr(start, offset - start);
    return index.linesBeforeBlock[block] + static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n')) + 1;
}

std::string ShortExcerpt(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t cut = maxBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

}  // namespace vz
