#include "resources/dialog_templates.h"

#include "resources/resource_ids.h"

// Marks a text for the catalog: the backends show it in the owner's language
// (the same mark as the translation layer's, which this folder cannot include).
#ifndef N_
#define N_(english) english
#endif

namespace res {

namespace {

constexpr int kNoId = -1;

// In reading order, which is the Tab order: each group's frame before its
// buttons, and every label right before what it names, as screen readers
// name a control without a text of its own by the text just before it. A
// "&" marks a button's or label's access key, unique within its dialog.
const ControlTemplate kMainControls[] = {
    {kNoId, ControlKind::GroupBox, N_("&UPGRADE"), 7, 6, 92, 84, kStyleGroupStart, 0},
    {kFirmwareButton, ControlKind::PushButton, N_("&Software/Language"), 13, 18, 80, 19,
     kStyleTabStop | kStyleGroupStart, 0},
    {kSystemDataButton, ControlKind::PushButton, N_("S&ystem Data"), 13, 42, 80, 19, kStyleTabStop, 0},
    {kNoId, ControlKind::GroupBox, N_("USER &DATA"), 105, 6, 92, 84, kStyleGroupStart, 0},
    {kReadUserDataButton, ControlKind::PushButton, N_("&Read User Data"), 111, 18, 80, 19,
     kStyleTabStop | kStyleGroupStart, 0},
    {kWriteUserDataButton, ControlKind::PushButton, N_("&Write User Data"), 111, 42, 80, 19, kStyleTabStop, 0},
    {kEraseUserDataButton, ControlKind::PushButton, N_("&Erase All User Data"), 111, 67, 80, 19, kStyleTabStop, 0},
    {kExitButton, ControlKind::PushButton, N_("E&XIT"), 204, 13, 101, 23,
     kStyleTabStop | kStyleGroupStart | kStyleTransparent, 0},
    // Beyond the original layout, in the free space under EXIT: the user
    // point gauge, named by its caption, and the device's mode.
    {kPointGaugeText, ControlKind::StaticText, "", 204, 42, 101, 8, kStyleGroupStart, 0},
    {kPointGauge, ControlKind::ProgressBar, "", 204, 52, 101, 8, kStyleSmooth, 0},
    {kModeText, ControlKind::StaticText, "", 204, 65, 101, 8, 0, 0},
    // Two lines: "Unplug the VUZUZOD and plug it in again" is one of its texts.
    {kLinkText, ControlKind::StaticText, N_("KORVANTE is unlinked"), 204, 75, 101, 16, 0, 0},
    // While nothing is linked: why, in a few words under the link text.
    {kLinkAdviceText, ControlKind::StaticText, "", 204, 92, 101, 8, 0, 0},
    // The labels' column is wide enough for "Progress" in every language:
    // a narrower one would widen the whole dialog for that one word.
    {kNoId, ControlKind::StaticText, N_("Status"), 7, 103, 44, 8, 0, 0},
    // Two lines for the status: a result with a path must not be cut off.
    {kStatusText, ControlKind::StaticText, "", 54, 103, 166, 16, kStyleWholeText, 0},
    {kSectorText, ControlKind::StaticText, "", 224, 103, 81, 8, kStyleAlignRight, 0},
    {kNoId, ControlKind::StaticText, N_("Progress"), 7, 122, 44, 8, 0, 0},
    {kProgressBar, ControlKind::ProgressBar, "", 54, 121, 251, 10, kStyleSmooth, 0},
    {kVersionText, ControlKind::StaticText, "", 54, 134, 251, 12, 0, 0},
    // Its text is its name for screen readers; the picture says the same.
    {kNoId, ControlKind::Bitmap, N_("KORVANTE logo"), 7, 150, 75, 12, 0, kLogoBitmap},
    // Two lines beside the logo: room for the simulated program's notice in its place.
    {kFooterText, ControlKind::StaticText, "www.korvante.example", 104, 150, 201, 16, 0, 0},
    // The whole advice while nothing is linked, in a row of its own at the
    // bottom: its words are wider than any free place above.
    {kWhyUnlinkedButton, ControlKind::PushButton, N_("W&hy can't I see my VUZUZOD?"), 185, 167, 120, 14,
     kStyleTabStop, 0},
};

const ControlTemplate kSaveUserDataControls[] = {
    {kTotalPointsText, ControlKind::StaticText, N_("Total User Points"), 25, 16, 126, 10, kStyleGroupStart, 0},
    // The label just before its field: screen readers name the field by it.
    {kNoId, ControlKind::StaticText, N_("&Number of Data"), 7, 31, 68, 13,
     kStyleAlignRight | kStyleCenterVertical | kStyleGroupStart, 0},
    {kNumberEdit, ControlKind::Edit, "", 91, 31, 60, 14, kStyleTabStop | kStyleBorder | kStyleAutoHScroll, 0},
    {kSaveAsButton, ControlKind::PushButton, N_("&Save As"), 30, 57, 50, 14,
     kStyleTabStop | kStyleDefaultButton | kStyleGroupStart, 0},
    {kCancelButton, ControlKind::PushButton, N_("&Cancel"), 91, 57, 50, 14, kStyleTabStop, 0},
};

const DialogTemplate kDialogs[] = {
    {kMainDialog, N_("ToolBox for KORVANTE"), 312, 185, "MS Shell Dlg 2", 8, true, kMainControls,
     static_cast<int>(sizeof kMainControls / sizeof kMainControls[0])},
    {kSaveUserDataDialog, N_("Save User Data As"), 178, 88, "MS Shell Dlg 2", 8, false, kSaveUserDataControls,
     static_cast<int>(sizeof kSaveUserDataControls / sizeof kSaveUserDataControls[0])},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

}  // namespace res
