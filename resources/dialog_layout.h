// A dialog as the owner sees it: its texts in the chosen language and, where
// a text runs longer than the English one had room for, wider.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"

namespace res {

struct ShownDialog {
    ShownDialog() = default;
    // Moved, never copied: the dialog points into the vectors' own storage.
    ShownDialog(ShownDialog&&) = default;
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;

    DialogTemplate dialog{};  // its controls and caption point into the fields below
    std::vector<ControlTemplate> controls;
    std::vector<std::string> texts;  // one per control, then the caption
    double widening = 1.0;  // what the widths were multiplied by
};

// The text in the chosen language (the translation layer's Tr).
using Translate = const char* (*)(const char* english);
// Whether `text` shows whole in `control`, placed as it is (dialog units),
// in the backend's own font and drawing.
using TextFits = std::function<bool(const ControlTemplate& control, const char* text)>;

// The largest widening asked for; past it, the dialog would not fit a screen.
constexpr double kMostWidening = 2.0;

// Translates every text of `dialog`, then widens the whole dialog evenly
// (positions and widths across, never heights) by the least step that lets
// every text fit. Evenly, so that nothing comes to cover anything else and
// the reading order stays. A picture keeps its size. In English nothing moves.
ShownDialog LayOutDialog(const DialogTemplate& dialog, Translate translate, const TextFits& fits);

// The text as drawn: "&&" is one "&", a single "&" marks the access key.
std::string WithoutAccessKey(const char* text);

}  // namespace res
