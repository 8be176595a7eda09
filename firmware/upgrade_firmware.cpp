#include "firmware/upgrade_firmware.h"

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/download_hold.h"
#include "core/fill_text.h"
#include "core/replug_request.h"
#include "core/show_error_box.h"
#include "core/show_link_state.h"
#include "core/show_not_done.h"
#include "core/text_file.h"
#include "device/device_link.h"
#include "firmware/firmware_image.h"
#include "firmware/parse_firmware_hex.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"

namespace vz {

namespace {

constexpr std::uint32_t kFileNameSize = plat::kPathBufferSize + 1;

bool ChooseFirmwareFile(char (&szFile)[kFileNameSize]) {
    szFile[0] = '\0';
    plat::FileDialogRequest request = {};
    request.owner = g_app.hDlg;
    request.filter = "Firmware File (*.HEX)\0*.HEX\0";
    request.path = szFile;
    request.pathSize = kFileNameSize - 1;
    return plat::ShowOpenFileDialog(&request);
}

int MajorVersion(const FirmwareImage& image) { return image.bytes[kVersionOffset] >> 4; }
int MinorVersion(const FirmwareImage& image) { return image.bytes[kVersionOffset] & 0x0F; }

void ShowFirmwareVersion(const FirmwareImage& image) {
    const std::string text = FillText(plat::Tr(kSoftwareVersionFormat), MajorVersion(image), MinorVersion(image));
    plat::SetDialogItemText(g_app.hDlg, res::kVersionText, text.c_str());
}

bool ConfirmFirmware(const FirmwareImage& image) {
    // TRANSLATORS: %d.%d is the firmware's version number, %s the name of its language.
    const std::string text = FillText(plat::Tr("Loaded Software - VER:%d.%d %s"), MajorVersion(image),
                                        MinorVersion(image), plat::Tr(LanguageName(image.bytes[kLanguageOffset])));
    return plat::ShowMessageBox(g_app.hDlg, text.c_str(), plat::Tr("Upgrade Software"),
                                plat::kBoxOkCancel | plat::kBoxIconInformation) == plat::kAnswerOk;
}

}  // namespace

bool LoadFirmwareImage(const char* szFile, FirmwareImage& image) {
    TextFile file = OpenTextFile(szFile);
    if (!file) {
        ShowFileErrorBox(plat::Tr("Error opening file."), szFile, plat::LastError());
        return false;
    }
    std::memset(image.bytes, kFirmwareFill, sizeof image.bytes);
    HexFileReport report;
    if (!ParseFirmwareHex(file.get(), image, &report)) {
        if (report.badLine)
            ShowErrorBox(FillText(plat::Tr("Invalid syntax in hex file.\nLine %u."),
                                    static_cast<unsigned>(report.badLine))
                             .c_str());
        else
            ShowErrorBox(plat::Tr("Invalid syntax in hex file.\nThe file ends without its end record."));
        return false;
    }
    // Without its name bytes the image is not firmware for this device (a
    // stray or cut file); a device given it would be left without firmware.
    if (!report.namesItself) {
        ShowErrorBox(FillText(plat::Tr("The file %s is not VUZUZOD firmware: it sets neither its version nor its "
                                         "language byte (addresses 7FFE-7FFF).\nNothing was sent."),
                                szFile)
                         .c_str());
        return false;
    }
    // Said only of a file that is taken: a refused one gets its one reason.
    if (report.pastImage) {
        plat::ShowMessageBox(g_app.hDlg,
                             plat::Tr("Warning: hex file address exceeds selected sector size.\n"
                                      "Data past the last sector address will be ignored."),
                             plat::Tr("Warning"), plat::kBoxIconExclamation);
    }
    // Only for a file read whole and taken: the download that follows
    // leaves a half-written firmware if the cable goes.
    plat::ShowMessageBox(
        g_app.hDlg,
        plat::Tr("Please do NOT unplug the USB cable until the message <Finished!> appears in the display."),
        plat::Tr("IMPORTANT REMARK!"), plat::kBoxOk);
    return true;
}

bool UpgradeFirmware() {
    char szFile[kFileNameSize];
    if (!ChooseFirmwareFile(szFile)) return false;
    // The file dialog has just closed over the main dialog; show it whole before the work starts.
    plat::RepaintWindow(g_app.hDlg);
    FirmwareImage image;
    if (!LoadFirmwareImage(szFile, image)) return false;
    // The user sees which firmware the file holds even when going no further.
    ShowFirmwareVersion(image);
    // Declining, a failed switch to upgrade mode or a page that cannot be
    // selected leaves the device as it was.
    if (!ConfirmFirmware(image)) {
        ShowNotSent(plat::Tr("Software not sent !"));
        return true;
    }
    if (g_app.bStopJob) {
        ShowNotSent(plat::Tr("Software not sent !"));
        ShowErrorBox(plat::Tr("The Software download was stopped before it began.\nNothing was sent."));
        return false;
    }
    BeginDownload(DownloadKind::Software);
    if (!EnterUpgradeMode()) {
        ShowNotSent(plat::Tr("Software not sent !"));
        return true;
    }
    MarkReplugNeeded();
    ShowLinkState(g_app.hDlg, IsDeviceOpen());
    if (!SetPage(kFirmwarePage)) return true;
    const bool written =
        BlockWrite(ProgressKind::Software, RegionType::Paged, 0, image.bytes, kFirmwareImageSize, &g_app.bStopJob);
    // The download is over either way: the session and sleep are the
    // owner's again while the box that follows waits for them.
    EndDownload();
    if (written) {
        ShowReplugBox(plat::Tr("Upgrade Software"));
        return true;
    }
    // The caption of the last report sent must not read as the job's state.
    if (g_app.bStopJob) plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr("Download stopped !"));
    // Part of the new firmware may be on the device, or all of it unchecked:
    // the owner must know that only a whole download again makes it sound.
    ShowErrorBox(plat::Tr("The Software download did not finish.\nThe VUZUZOD needs the whole download again: "
                          "re-plug it and press Software/Language."));
    return false;
}

}  // namespace vz
