#include "resources/dialog_templates.h"

#include "resources/resource_ids.h"

namespace res {

namespace {

constexpr int kNoId = -1;

const ControlTemplate kMainControls[] = {
    {kExitButton, ControlKind::PushButton, "EXIT", 174, 13, 78, 23, kStyleTabStop | kStyleTransparent, 0},
    {kFirmwareButton, ControlKind::PushButton, "Software/Language", 12, 18, 66, 19, kStyleTabStop, 0},
    {kVersionText, ControlKind::StaticText, "", 7, 119, 245, 12, 0, 0},
    {kSystemDataButton, ControlKind::PushButton, "System Data", 12, 42, 66, 19, kStyleTabStop, 0},
    {kSectorText, ControlKind::StaticText, "", 172, 99, 80, 8, kStyleAlignRight, 0},
    {kProgressBar, ControlKind::ProgressBar, "", 7, 108, 245, 10, kStyleSmooth, 0},
    // Two lines for the status: a result with a path must not be cut off.
    {kStatusText, ControlKind::StaticText, "", 7, 91, 153, 16, kStyleWholeText, 0},
    {kNoId, ControlKind::Bitmap, "", 7, 134, 75, 12, 0, kLogoBitmap},
    {kNoId, ControlKind::GroupBox, "UPGRADE", 7, 6, 77, 84, 0, 0},
    {kNoId, ControlKind::GroupBox, "USER DATA", 90, 6, 78, 84, 0, 0},
    {kReadUserDataButton, ControlKind::PushButton, "Read User Data", 96, 18, 66, 19, kStyleTabStop, 0},
    {kWriteUserDataButton, ControlKind::PushButton, "Write User Data", 96, 42, 66, 19, kStyleTabStop, 0},
    {kEraseUserDataButton, ControlKind::PushButton, "Erase All User Data", 96, 67, 66, 19, kStyleTabStop, 0},
    {kNoId, ControlKind::StaticText, "www.korvante.example", 87, 136, 89, 10, 0, 0},
    {kLinkText, ControlKind::StaticText, "KORVANTE is unlinked", 177, 83, 75, 9, 0, 0},
    // Beyond the original layout, in the free space under EXIT: the user
    // point gauge with its caption, and the device's mode.
    {kPointGaugeText, ControlKind::StaticText, "", 177, 43, 75, 8, 0, 0},
    {kPointGauge, ControlKind::ProgressBar, "", 177, 53, 75, 8, kStyleSmooth, 0},
    {kModeText, ControlKind::StaticText, "", 177, 72, 75, 9, 0, 0},
    // While nothing is linked: why, in a few words under the link text (where
    // the sector text of a download, which needs a link, would be), and the
    // button that shows the whole advice, in a row of its own at the bottom:
    // its words are wider than any free place of the original layout.
    {kLinkAdviceText, ControlKind::StaticText, "", 177, 92, 75, 7, 0, 0},
    {kWhyUnlinkedButton, ControlKind::PushButton, "Why can't I see my VUZUZOD?", 132, 150, 120, 14, kStyleTabStop, 0},
};

const ControlTemplate kSaveUserDataControls[] = {
    {kSaveAsButton, ControlKind::PushButton, "Save As", 30, 57, 50, 14, kStyleTabStop | kStyleDefaultButton, 0},
    {kCancelButton, ControlKind::PushButton, "Cancel", 91, 57, 50, 14, kStyleTabStop, 0},
    // The label just before its field: screen readers name the field by it.
    {kNoId, ControlKind::StaticText, "Number of Data", 7, 31, 68, 13,
     kStyleAlignRight | kStyleCenterVertical | kStyleGroupStart, 0},
    {kNumberEdit, ControlKind::Edit, "", 91, 31, 60, 14, kStyleTabStop | kStyleBorder | kStyleAutoHScroll, 0},
    {kTotalPointsText, ControlKind::StaticText, "Total User Points", 25, 16, 126, 10, kStyleGroupStart, 0},
};

const DialogTemplate kDialogs[] = {
    {kMainDialog, "ToolBox for KORVANTE", 259, 169, "Tahoma", 9, true, kMainControls,
     static_cast<int>(sizeof kMainControls / sizeof kMainControls[0])},
    {kSaveUserDataDialog, "Save User Data As", 178, 88, "Tahoma", 9, false, kSaveUserDataControls,
     static_cast<int>(sizeof kSaveUserDataControls / sizeof kSaveUserDataControls[0])},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

}  // namespace res
