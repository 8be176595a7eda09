#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/show_error_box.h"
#include "core/text_file.h"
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
constexpr std::uint32_t kStagingRecords = kStagingSize / kPointRecordSize;  // 3,276
constexpr std::uint32_t kFileNameSize = 260;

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

// A file with more records than staging holds is beyond any area, so the
// reading stops at the first record that does not fit: *newCount then
// exceeds what the area can take and the file is refused.
bool LoadUserPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount) {
    TextFile file = OpenTextFile(szFile);
    if (!file) {
        ShowErrorBox("Error opening file.");
        return false;
    }
    std::memset(staging, 0xFF, kStagingSize);
    *newCount = 0;
    char lineBuf[kLineBufSize];
    PointRecord record;
    while (ReadTextLine(file.get(), lineBuf)) {
        if (!ParseUserPointLine(lineBuf, &record)) continue;
        if (*newCount == kStagingRecords) {
            ++*newCount;
            break;
        }
        std::memcpy(staging + *newCount * kPointRecordSize, record.bytes, kPointRecordSize);
        ++*newCount;
    }
    return true;
}

bool CheckUserPointTotal(std::uint32_t total) {
    if (total <= MAX_USER_POINTS) return true;
    ShowErrorBox("Don't exceed the maximum number of User Points");
    return false;
}

bool WriteUserData() {
    std::vector<std::uint8_t> UserBuff(kUserBuffSize);
    std::uint16_t existing = 0;
    if (!ReadUserPointCount(UserBuff.data(), &existing, "Nothing was written.")) return false;
    g_app.wTotalPoints = existing;
    if (existing != 0 &&
        !BlockRead(kRegionUserPoints, kUserCountSize, UserBuff.data() + kUserCountSize,
                   static_cast<std::uint16_t>(existing * kPointRecordSize)))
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
    BlockWrite(UserDataProgress, kRegionUserPoints, 0, UserBuff.data(),
               static_cast<std::uint16_t>(total * kPointRecordSize + kUserCountSize));
    return true;
}

}  // namespace vz
