#include "resources/dialog_layout.h"

#include <cmath>
#include <cstdio>

#include "resources/resource_ids.h"

namespace res {

namespace {

// Steps of 5 %: fine enough to waste little room, few enough to stay quick.
constexpr double kWideningStep = 0.05;

// The longest texts the program puts in the dialogs' controls, by their
// keys in the catalog (the folders that show them mark and translate them),
// with the widest numbers they take and, for some, a mark put after them.
// Room is made for them as for the description's own texts.
struct ProgramText {
    int dialogId;
    int controlId;
    const char* key;
    int numbers[6];
    const char* suffixKey;
};

const ProgramText kProgramTexts[] = {
    {kMainDialog, kLinkText, "KORVANTE is unlinked", {}, nullptr},
    {kMainDialog, kLinkText, "KORVANTE is linked", {}, " (simulated)"},
    {kMainDialog, kLinkText, "Unplug the VUZUZOD and plug it in again", {}, nullptr},
    {kMainDialog, kModeText, "USER DATA MODE", {}, nullptr},
    {kMainDialog, kModeText, "UPGRADE MODE", {}, nullptr},
    {kMainDialog, kModeText, "MODE NOT READ", {}, nullptr},
    {kMainDialog, kModeText, "UNKNOWN MODE (code %d)", {255}, nullptr},
    {kMainDialog, kPointGaugeText, "%d of %d user points", {819, 819}, nullptr},
    {kMainDialog, kSectorText, "SECTOR %d/%d", {7, 7}, nullptr},
    {kMainDialog, kSectorText, "Sector %d of %d sent", {7, 7}, nullptr},
    {kMainDialog, kSectorText, "ALL DONE !!", {}, nullptr},
    {kMainDialog, kVersionText, "Software Version : %d.%d", {15, 15}, nullptr},
    {kMainDialog, kVersionText, "System Data Version : %d/%d/%d - %d:%d:%d", {31, 12, 2099, 23, 59, 59}, nullptr},
    {kMainDialog, kFooterText, "Simulated VUZUZOD: no real VUZUZOD is being touched.", {}, nullptr},
    {kSaveUserDataDialog, kTotalPointsText, "Total User Points : %d", {819}, nullptr},
};

std::string ProgramTextShown(const ProgramText& text, Translate translate) {
    const auto& n = text.numbers;
    char shown[512];
    // The catalogs are checked to keep each key's placeholders.
    std::snprintf(shown, sizeof shown, translate(text.key), n[0], n[1], n[2], n[3], n[4], n[5]);
    std::string whole = shown;
    if (text.suffixKey) whole += translate(text.suffixKey);
    return whole;
}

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

bool AllFit(const ShownDialog& shown, const std::vector<std::pair<int, std::string>>& programTexts,
            const TextFits& fits) {
    for (std::size_t i = 0; i < shown.controls.size(); ++i)
        if (IsChecked(shown.controls[i], shown.texts[i]) && !fits(shown.controls[i], shown.texts[i].c_str()))
            return false;
    for (const auto& [index, text] : programTexts)
        if (!fits(shown.controls[static_cast<std::size_t>(index)], text.c_str())) return false;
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

    // The program's own texts, by the index of the control that shows them.
    std::vector<std::pair<int, std::string>> programTexts;
    for (const ProgramText& text : kProgramTexts) {
        if (text.dialogId != dialog.id) continue;
        for (int i = 0; i < dialog.controlCount; ++i)
            if (dialog.controls[i].id == text.controlId) programTexts.emplace_back(i, ProgramTextShown(text, translate));
    }

    // The steps are counted, not added up, so that 1.0 is met exactly.
    const int steps = static_cast<int>(std::lround((kMostWidening - 1.0) / kWideningStep));
    for (int step = 0; step <= steps; ++step) {
        Place(shown, dialog, 1.0 + step * kWideningStep);
        if (AllFit(shown, programTexts, fits)) break;
    }
    return shown;
}

}  // namespace res
