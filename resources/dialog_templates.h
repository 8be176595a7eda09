// The one description of the program's dialogs: every backend builds its
// windows from these tables, so that they cannot drift apart.
#pragma once

#include <cstdint>

namespace res {

enum class ControlKind { PushButton, StaticText, GroupBox, ProgressBar, Bitmap, Edit };

// Style flags, our own; backends map them to their toolkit.
constexpr std::uint32_t kStyleTabStop = 1u << 0;
constexpr std::uint32_t kStyleDefaultButton = 1u << 1;
constexpr std::uint32_t kStyleAlignRight = 1u << 2;
constexpr std::uint32_t kStyleCenterVertical = 1u << 3;
constexpr std::uint32_t kStyleGroupStart = 1u << 4;
constexpr std::uint32_t kStyleTransparent = 1u << 5;
constexpr std::uint32_t kStyleSmooth = 1u << 6;
constexpr std::uint32_t kStyleBorder = 1u << 7;
constexpr std::uint32_t kStyleAutoHScroll = 1u << 8;
// A text shown whole: on as many lines as the control is high, shortened in
// the middle where it must be, the whole of it as the tooltip and copyable.
constexpr std::uint32_t kStyleWholeText = 1u << 9;

struct ControlTemplate {
    int id;  // -1 for controls the program never addresses
    ControlKind kind;
    const char* text;  // initial text, UTF-8; for a bitmap, unused
    int x, y, width, height;  // dialog units
    std::uint32_t style;
    int imageId;  // bitmap resource id for ControlKind::Bitmap, else 0
};

struct DialogTemplate {
    int id;
    const char* caption;  // UTF-8, as every text of the program
    int width, height;  // dialog units
    const char* fontName;
    int fontPoints;
    bool minimizeBox;
    const ControlTemplate* controls;
    int controlCount;
};

// Null when there is no dialog with that id.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace res
