#include "userpoints/user_point_file.h"

#include <cstring>

#include "core/show_error_box.h"
#include "core/text_file.h"

namespace vz {

namespace {

constexpr std::uint32_t kStagingRecords = kUserPointStagingSize / kPointRecordSize;  // 3,276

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
    std::memset(staging, 0xFF, kUserPointStagingSize);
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

}  // namespace vz
