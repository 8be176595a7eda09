#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/show_not_done.h"
#include "core/show_point_gauge.h"
#include "platform/translation.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"
#include "userpoints/user_point_jobs.h"

namespace vz {

namespace {

constexpr std::uint32_t kUserBuffSize = 32768;
constexpr std::uint32_t kStagingSize = kUserPointStagingSize;
constexpr std::uint32_t kFileNameSize = plat::kPathBufferSize;

// False when the user cancelled.
bool ChooseUserPointFile(char (&szFile)[kFileNameSize]) {
    szFile[0] = '\0';
    plat::FileDialogRequest request{};
    request.owner = g_app.hDlg;
    request.filter = kUserPointOpenFilter;
    request.path = szFile;
    request.pathSize = kFileNameSize;
    return plat::ShowOpenFileDialog(&request);
}

// The job writes in several blocks and reads them back: only the read-back's
// end says "Finished !"; a step that failed says so in its place.
void ShowJobStopped(const char* status) { plat::SetDialogItemText(g_app.hDlg, res::kStatusText, status); }

void ShowPointsKept(std::uint16_t existing) {
    ShowJobStopped(plat::Tr("Nothing added !"));
    ShowErrorBox(FillText(plat::Tr("The VUZUZOD kept its %u points; none of the file's points were added."),
                            static_cast<unsigned>(existing))
                     .c_str());
    ShowPointGauge(existing);
}

// The records are there; whether the count that takes them in is, the
// device did not say.
void ShowCountUncertain(std::uint16_t existing, std::uint16_t total) {
    ShowJobStopped(plat::Tr("Points written, count not confirmed !"));
    ShowErrorBox(FillText(plat::Tr("The file's points were written, but their count may not have been stored: the "
                                     "VUZUZOD holds %u or %u points.\nRead User Data tells which."),
                            static_cast<unsigned>(existing), static_cast<unsigned>(total))
                     .c_str());
    ShowPointGauge(-1);
}

// The 8-bit sum of a block write cannot tell swapped or offsetting bytes
// apart: what was written is read back and compared byte for byte.
bool CheckWrittenPoints(std::uint16_t recordsAt, const std::uint8_t* records, std::uint32_t newCount,
                        std::uint16_t existing, std::uint16_t total) {
    const auto length = static_cast<std::uint16_t>(newCount * kPointRecordSize);
    std::vector<std::uint8_t> back(length);
    std::uint8_t countBack[kUserCountSize] = {};
    if (!BlockRead(RegionType::UserPoints, recordsAt, back.data(), length, kNoStop) ||
        !BlockRead(RegionType::UserPoints, 0, countBack, kUserCountSize, kNoStop)) {
        ShowJobStopped(plat::Tr("Points written, not read back !"));
        ShowErrorBox(plat::Tr("The file's points were written, but could not be read back to check them.\nRead User "
                              "Data shows what the VUZUZOD holds."));
        return false;
    }
    if (UserPointCount(countBack) != total) {
        ShowJobStopped(plat::Tr("Count read back wrong !"));
        ShowErrorBox(FillText(plat::Tr("The VUZUZOD's count of user points reads back as %u, not %u.\nRead User "
                                         "Data shows what it holds."),
                                static_cast<unsigned>(UserPointCount(countBack)), static_cast<unsigned>(total))
                         .c_str());
        ShowPointGauge(-1);
        return false;
    }
    for (std::uint32_t i = 0; i < newCount; ++i) {
        if (std::memcmp(back.data() + i * kPointRecordSize, records + i * kPointRecordSize, kPointRecordSize) == 0)
            continue;
        ShowJobStopped(plat::Tr("Points read back wrong !"));
        ShowErrorBox(FillText(plat::Tr("Point %u of the file (user point %u on the VUZUZOD) did not read back as it "
                                         "was written.\nRead User Data shows what the VUZUZOD holds."),
                                static_cast<unsigned>(i + 1), static_cast<unsigned>(existing + i + 1))
                         .c_str());
        return false;
    }
    // The readback's own caption would be the last word; the job's outcome is.
    // TRANSLATORS: the three numbers in this order: points written, points held, places in all.
    const std::string done = FillText(
        plat::Tr("Finished ! Wrote %u user points and read them back; the VUZUZOD holds %u of %u."),
        static_cast<unsigned>(newCount), static_cast<unsigned>(total), static_cast<unsigned>(MAX_USER_POINTS));
    plat::SetDialogItemText(g_app.hDlg, res::kStatusText, done.c_str());
    return true;
}

}  // namespace

bool WriteUserData() {
    std::vector<std::uint8_t> UserBuff(kUserBuffSize);
    std::uint16_t existing = 0;
    switch (ReadUserPointCount(UserBuff.data(), &existing)) {
        case UserCountRead::Ok: break;
        case UserCountRead::Failed: return false;
        case UserCountRead::BeyondArea:
            ShowPointGauge(-1);
            ShowErrorBox((CountBeyondAreaText(existing) + " " + plat::Tr("Nothing was written.")).c_str());
            return false;
    }
    g_app.wTotalPoints = existing;
    ShowPointGauge(existing);

    // The count's read left its caption and a full bar: a cancel or a
    // refused file replaces them with what did not happen.
    char szFile[kFileNameSize];
    if (!ChooseUserPointFile(szFile)) {
        ShowNotDone(plat::Tr("Nothing added !"));
        return false;
    }
    // Paint what the closed file dialog uncovered before the work goes on.
    plat::RepaintWindow(g_app.hDlg);

    std::vector<std::uint8_t> staging(kStagingSize);
    std::uint32_t newCount = 0;
    if (!LoadUserPointFile(szFile, staging.data(), &newCount) || !ChooseUserPointsToWrite(existing, &newCount)) {
        ShowNotDone(plat::Tr("Nothing added !"));
        return false;
    }

    // The new records go first, after the ones the device holds, and the
    // count last, alone, as the erase job writes it: a cut anywhere leaves
    // the old points whole under their old count.
    const auto total = static_cast<std::uint16_t>(existing + newCount);
    // A stop asked for up to the count's write leaves the old points whole,
    // so it is taken there; the count's write and the check after it, a few
    // reports, always run to their end, so that the outcome is known.
    const auto recordsAt = static_cast<std::uint16_t>(kUserCountSize + existing * kPointRecordSize);
    const bool recordsWritten =
        !g_app.bStopJob && SetPage(kUserPointPage) &&
        BlockWrite(ProgressKind::UserData, RegionType::UserPoints, recordsAt, staging.data(),
                   static_cast<std::uint16_t>(newCount * kPointRecordSize), &g_app.bStopJob, kKeepCaption) &&
        !g_app.bStopJob;
    if (!recordsWritten) {
        ShowPointsKept(existing);
        return false;
    }
    StoreUserPointCount(UserBuff.data(), total);
    const bool counted = SetPage(kUserPointPage) && BlockWrite(ProgressKind::UserData, RegionType::UserPoints, 0,
                                                               UserBuff.data(), kUserCountSize, kNoStop, kKeepCaption);
    if (!counted) {
        ShowCountUncertain(existing, total);
        return false;
    }
    ShowPointGauge(total);
    return CheckWrittenPoints(recordsAt, staging.data(), newCount, existing, total);
}

}  // namespace vz
