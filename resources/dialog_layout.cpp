#include "resources/dialog_layout.h"

#include <cmath>

namespace res {

namespace {

// Steps of 5 %: fine enough to waste little room, few enough to stay quick.
constexpr double kWideningStep = 0.05;

int Widen(int units, double widening) { return static_cast<int>(std::lround(units * widening)); }

// Texts that the backends check: what the user reads in a control. A
// picture's text is its name for screen readers; a whole-text line shortens
// its own texts; bars and fields have none of their own.
bool IsChecked(const ControlTemplate& control, const std::string& text) {
    if (text.empty()) return false;
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::GroupBox: return true;
        case ControlKind::StaticText: return (control.style & kStyleWholeText) == 0;
        default: return false;
    }
}

void Place(ShownDialog& shown, const DialogTemplate& dialog, double widening) {
    for (int i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& original = dialog.controls[i];
        ControlTemplate& control = shown.controls[static_cast<std::size_t>(i)];
        control.x = Widen(original.x, widening);
        control.width = original.kind == ControlKind::Bitmap ? original.width : Widen(original.width, widening);
    }
    shown.dialog.width = Widen(dialog.width, widening);
    shown.widening = widening;
}

bool AllFit(const ShownDialog& shown, const TextFits& fits) {
    for (std::size_t i = 0; i < shown.controls.size(); ++i)
        if (IsChecked(shown.controls[i], shown.texts[i]) && !fits(shown.controls[i], shown.texts[i].c_str()))
            return false;
    return true;
}

}  // namespace

std::string WithoutAccessKey(const char* text) {
    std::string shown;
    for (const char* at = text ? text : ""; *at; ++at) {
        if (*at == '&' && at[1]) ++at;
        shown += *at;
    }
    return shown;
}

ShownDialog LayOutDialog(const DialogTemplate& dialog, Translate translate, const TextFits& fits) {
    ShownDialog shown;
    shown.dialog = dialog;
    shown.controls.assign(dialog.controls, dialog.controls + dialog.controlCount);
    for (const ControlTemplate& control : shown.controls)
        shown.texts.emplace_back(control.text && control.text[0] ? translate(control.text) : "");
    shown.texts.emplace_back(dialog.caption && dialog.caption[0] ? translate(dialog.caption) : "");
    for (std::size_t i = 0; i < shown.controls.size(); ++i) shown.controls[i].text = shown.texts[i].c_str();
    shown.dialog.caption = shown.texts.back().c_str();
    shown.dialog.controls = shown.controls.data();

    // The steps are counted, not added up, so that 1.0 is met exactly.
    const int steps = static_cast<int>(std::lround((kMostWidening - 1.0) / kWideningStep));
    for (int step = 0; step <= steps; ++step) {
        Place(shown, dialog, 1.0 + step * kWideningStep);
        if (AllFit(shown, fits)) break;
    }
    return shown;
}

}  // namespace res
