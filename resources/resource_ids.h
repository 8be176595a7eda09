// Resource ids of the dialogs, their controls, the icon and the logo.
#pragma once

namespace res {

constexpr int kMainDialog = 101;
constexpr int kLogoBitmap = 109;
// The logo drawn at twice its size, for displays set above 100 % (Windows).
constexpr int kLogoBitmap2x = 110;
constexpr int kSaveUserDataDialog = 116;
constexpr int kAppIcon = 120;

// Dialog 101
constexpr int kListenerText = 1001;  // not in the template
constexpr int kExitButton = 1004;
constexpr int kFirmwareButton = 1005;
constexpr int kVersionText = 1006;
constexpr int kSystemDataButton = 1007;
constexpr int kSectorText = 1011;
constexpr int kProgressBar = 1012;
constexpr int kStatusText = 1013;
constexpr int kReadUserDataButton = 1015;
constexpr int kWriteUserDataButton = 1016;
constexpr int kModeText = 1019;
constexpr int kEraseUserDataButton = 1023;
constexpr int kPointGauge = 1024;
constexpr int kPointGaugeText = 1025;
constexpr int kLinkText = 1026;
// Beyond the original template: why nothing is linked, in a few words under
// the link text, and the button that tells the whole of it.
constexpr int kLinkAdviceText = 1027;
constexpr int kWhyUnlinkedButton = 1028;
// The maker's web address; in the simulated program, that no real VUZUZOD is touched.
constexpr int kFooterText = 1029;

// Dialog 116
constexpr int kCancelButton = 2;
constexpr int kNumberEdit = 1020;
constexpr int kTotalPointsText = 1021;
constexpr int kSaveAsButton = 1022;

}  // namespace res
