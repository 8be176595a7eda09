// A text shown whole in a box of a few lines: wrapped where it fits, and
// where it does not, shortened in the middle, where a long path keeps its
// start and its file name. Both user interfaces lay out their status line
// with it, so that they show the same. UTF-16, as both toolkits hold text.
#pragma once

#include <string>
#include <vector>

namespace plat {

constexpr char16_t kEllipsis = u'\u2026';

namespace whole_text_detail {

inline bool IsBreakAfter(char16_t c) { return c == u' ' || c == u'/' || c == u'\\'; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text cut into lines no wider than width, as many as it takes; a break
// goes after a blank or a path separator where there is one, else anywhere
// but inside a character.
template <class Measure>
std::vector<std::u16string> Wrap(const std::u16string& text, int width, const Measure& measure) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == u' ' && !lines.empty()) ++at;  // no line starts blank
        if (at >= text.size()) break;
        // The longest run from at that fits: widths only grow with length.
        std::size_t low = 1, high = text.size() - at;
        if (measure(text.substr(at, high)) <= width) {
            lines.push_back(text.substr(at));
            break;
        }
        while (low < high) {
            std::size_t mid = (low + high + 1) / 2;
            if (measure(text.substr(at, mid)) <= width)
                low = mid;
            else
                high = mid - 1;
        }
        std::size_t take = low;
        const bool atBlank = text[at + take] == u' ';
        for (std::size_t k = take; !atBlank && k > take / 3 && k > 0; --k)
            if (IsBreakAfter(text[at + k - 1])) {
                take = k;
                break;
            }
        if (take < text.size() - at && IsLowSurrogate(text[at + take]) && take > 1) --take;
        std::u16string line = text.substr(at, take);
        while (!line.empty() && line.back() == u' ') line.pop_back();
        lines.push_back(line);
        at += take;
    }
    return lines;
}

inline std::u16string Join(const std::vector<std::u16string>& lines) {
    std::u16string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? u"\n" : u"") + lines[i];
    return out;
}

}  // namespace whole_text_detail

// What a box width wide and maxLines high shows of text: its lines joined by
// a line feed. Line feeds in the text count as blanks. measure(u16string)
// gives a line's width in the same units as width.
template <class Measure>
std::u16string FitWholeText(std::u16string text, int width, int maxLines, const Measure& measure) {
    using namespace whole_text_detail;
    for (char16_t& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    std::vector<std::u16string> lines = Wrap(text, width, measure);
    if (static_cast<int>(lines.size()) <= maxLines) return Join(lines);
    // Keep as much of both ends as fits; the end a little more, for a path's file name.
    std::size_t low = 0, high = text.size();
    std::u16string best(1, kEllipsis);
    while (low < high) {
        std::size_t keep = (low + high + 1) / 2;
        std::size_t head = keep * 2 / 5, tail = keep - head;
        if (head > 0 && IsLowSurrogate(text[head])) --head;
        std::size_t tailAt = text.size() - tail;
        if (tailAt < text.size() && IsLowSurrogate(text[tailAt])) ++tailAt;
        std::u16string candidate = text.substr(0, head) + kEllipsis + text.substr(tailAt);
        std::vector<std::u16string> shown = Wrap(candidate, width, measure);
        if (static_cast<int>(shown.size()) <= maxLines) {
            low = keep;
            best = Join(shown);
        } else {
            high = keep - 1;
        }
    }
    return best;
}

}  // namespace plat
