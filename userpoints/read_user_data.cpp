#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/show_not_done.h"
#include "core/show_point_gauge.h"
#include "platform/kernel.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "resources/resource_ids.h"
#include "userpoints/save_user_data_as_proc.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"
#include "userpoints/user_point_jobs.h"

namespace vz {

namespace {

constexpr std::uint32_t kFileNameSize = plat::kPathBufferSize;
// The records are read straight into the array, back to back as in the area.
static_assert(sizeof(PointRecord) == kPointRecordSize);

// False when the user cancelled; *replace when the user confirmed replacing
// the file there; *csvStyle as the chosen type says.
bool ChooseSaveFile(char (&szFile)[kFileNameSize], bool* replace, CsvStyle* csvStyle) {
    char szFileTitle[kFileNameSize] = {};
    szFile[0] = '\0';
    plat::FileDialogRequest request{};
    request.owner = g_app.hDlg;
    request.filter = kUserPointSaveFilter;
    request.defaultExtension = "txt";
    request.path = szFile;
    request.pathSize = kFileNameSize;
    request.fileTitle = szFileTitle;
    request.fileTitleSize = kFileNameSize;
    const bool chosen = plat::ShowSaveFileDialog(&request);
    *replace = chosen && request.replaceConfirmed;
    *csvStyle = ChosenCsvStyle(request.filter, request.filterIndex);
    return chosen;
}

// The file is created new at the full path the user chose. A file there is
// replaced only when the user confirmed it, and stays whole until the new
// one is; one that appeared since the choice is never opened or replaced,
// and the user hears of it.
bool SaveUserPointFile(const char* szFile, const std::string& text, bool replace) {
    plat::NewFileHandle file =
        plat::CreateNewFile(szFile, replace ? plat::NewFileMode::Replace : plat::NewFileMode::NeverReplace);
    if (!file) {
        if (plat::LastError() == plat::kErrorFileExists) {
            ShowErrorBox(FillText(plat::Tr("The file %s exists already. Nothing was saved."), szFile).c_str());
        } else {
            ShowFileErrorBox(plat::Tr("Error creating file."), szFile, plat::LastError());
        }
        return false;
    }
    bool written = plat::WriteNewFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
    std::uint32_t error = written ? 0 : plat::LastError();
    bool kept = plat::CloseNewFile(file);
    if (!written || !kept) {
        ShowFileErrorBox(plat::Tr("Error writing file."), szFile, written ? plat::LastError() : error);
        return false;
    }
    return true;
}

// A read stopped on request: what it had is not saved anywhere.
void ShowReadStopped() {
    ShowNotDone(plat::Tr("Reading stopped !"));
    ShowErrorBox(plat::Tr("Reading User Data was stopped. Nothing was saved."));
}

}  // namespace

bool ReadUserData() {
    g_app.wTotalPoints = 0;
    g_app.wChosenPoints = 0;
    std::uint8_t countBytes[kUserCountSize];
    std::uint16_t count = 0;
    switch (ReadUserPointCount(countBytes, &count)) {
        case UserCountRead::Ok: break;
        case UserCountRead::Failed: return false;
        case UserCountRead::BeyondArea:
            ShowPointGauge(-1);
            ShowErrorBox((CountBeyondAreaText(count) + " " + plat::Tr("Nothing was read.")).c_str());
            return false;
    }
    g_app.wTotalPoints = count;
    ShowPointGauge(count);
    if (g_app.wTotalPoints == 0) {
        ShowInfoBox(plat::Tr(kNoUserDataText));
        return false;
    }

    PointRecord records[MAX_USER_POINTS];
    if (!BlockRead(RegionType::UserPoints, kUserCountSize, reinterpret_cast<std::uint8_t*>(records),
                   static_cast<std::uint16_t>(g_app.wTotalPoints * kPointRecordSize), &g_app.bStopJob)) {
        if (g_app.bStopJob) ShowReadStopped();
        return false;
    }
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, plat::Tr("Read All User Points...Done"));

    plat::RunModalDialog(g_app.hInstance, res::kSaveUserDataDialog, g_app.hDlg, SaveUserDataAsProc, 0);
    // From here on the points were read but may not be kept: "Done" and a
    // full bar must not outlive a cancel or a refusal.
    if (g_app.wChosenPoints == 0 || g_app.wChosenPoints > g_app.wTotalPoints) {
        ShowNotDone(plat::Tr("Read, nothing saved !"));
        return true;
    }

    char szFile[kFileNameSize];
    bool replace = false;
    CsvStyle csvStyle = CsvStyle::Header;
    if (!ChooseSaveFile(szFile, &replace, &csvStyle)) {
        ShowNotDone(plat::Tr("Read, nothing saved !"));
        return true;
    }
    // The last moment a stop can still leave no file behind.
    if (g_app.bStopJob) {
        ShowReadStopped();
        return false;
    }
    // The last N records of the area, in area order.
    const PointRecord* chosen = records + (g_app.wTotalPoints - g_app.wChosenPoints);
    MapPointExport file;
    if (IsMapPointFile(szFile)) {
        if (!FormatMapPointFile(szFile, std::span<const PointRecord>(chosen, g_app.wChosenPoints), csvStyle, &file)) {
            ShowNotDone(plat::Tr("Read, nothing saved !"));
            return false;
        }
    } else {
        file.text = FormatUserPointFile(chosen, g_app.wChosenPoints, plat::GetLocalTime());
        file.written = g_app.wChosenPoints;
    }
    if (!SaveUserPointFile(szFile, file.text, replace)) {
        ShowNotDone(plat::Tr("Read, nothing saved !"));
        return false;
    }
    const unsigned written = static_cast<unsigned>(file.written), leftOut = static_cast<unsigned>(file.leftOut);
    const std::string saved = leftOut ? FillText(plat::Tr(kSavedPointsLeftOutFormat), written, szFile, leftOut)
                                      : FillText(plat::Tr(kSavedPointsFormat), written, szFile);
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, saved.c_str());
    return true;
}

}  // namespace vz
