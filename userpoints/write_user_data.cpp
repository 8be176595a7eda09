#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "core/show_point_gauge.h"
#include "platform/ui.h"
#include "protocol/block_transfer.h"
#include "protocol/commands.h"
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
    request.filter = "User Point File (*.txt)\0*.txt\0";
    request.path = szFile;
    request.pathSize = kFileNameSize;
    return plat::ShowOpenFileDialog(&request);
}

}  // namespace

bool WriteUserData() {
    std::vector<std::uint8_t> UserBuff(kUserBuffSize);
    std::uint16_t existing = 0;
    switch (ReadUserPointCount(UserBuff.data(), &existing)) {
        case UserCountRead::Ok: break;
        case UserCountRead::Failed: return false;
        case UserCountRead::BeyondArea:
            ShowErrorBox((CountBeyondAreaText(existing) + " Nothing was written.").c_str());
            return false;
    }
    g_app.wTotalPoints = existing;
    ShowPointGauge(existing);
    if (existing != 0 &&
        !BlockRead(RegionType::UserPoints, kUserCountSize, UserBuff.data() + kUserCountSize,
                   static_cast<std::uint16_t>(existing * kPointRecordSize), kNoStop))
        return false;

    char szFile[kFileNameSize];
    if (!ChooseUserPointFile(szFile)) return false;
    // Paint what the closed file dialog uncovered before the work goes on.
    plat::RepaintWindow(g_app.hDlg);

    std::vector<std::uint8_t> staging(kStagingSize);
    std::uint32_t newCount = 0;
    if (!LoadUserPointFile(szFile, staging.data(), &newCount)) return false;
    if (!CheckUserPointTotal(existing + newCount)) return false;

    std::uint16_t total = static_cast<std::uint16_t>(existing + newCount);
    std::memcpy(UserBuff.data() + kUserCountSize + existing * kPointRecordSize, staging.data(),
                newCount * kPointRecordSize);
    StoreUserPointCount(UserBuff.data(), total);
    if (!SetPage(kUserPointPage)) return true;
    bool written = BlockWrite(ProgressKind::UserData, RegionType::UserPoints, 0, UserBuff.data(),
                              static_cast<std::uint16_t>(total * kPointRecordSize + kUserCountSize), kNoStop);
    // After a failed write the device's count is not known.
    ShowPointGauge(written ? total : -1);
    return true;
}

}  // namespace vz
