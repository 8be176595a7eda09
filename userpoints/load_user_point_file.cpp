#include "userpoints/user_point_file.h"

#include <cstring>
#include <string>

#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "core/text_file.h"
#include "platform/kernel.h"
#include "platform/translation.h"

namespace vz {

namespace {

constexpr std::uint32_t kStagingRecords = kUserPointStagingRecords;

}  // namespace

// A file with more records than staging holds is beyond any area, so the
// reading stops at the first record that does not fit: *newCount then
// exceeds what the area can take and the file is refused.
bool LoadUserPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount) {
    if (IsMapPointFile(szFile)) return LoadMapPointFile(szFile, staging, newCount);
    TextFile file = OpenTextFile(szFile);
    if (!file) {
        ShowFileErrorBox(plat::Tr("Error opening file."), szFile, plat::LastError());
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
    // An empty file, a picture or any other text: writing the area again
    // would change nothing and still end in "Finished !".
    if (*newCount == 0) {
        const std::string text = FillText(plat::Tr("The file %s holds no user points. Nothing was written."), szFile);
        ShowErrorBox(text.c_str());
        return false;
    }
    return true;
}

}  // namespace vz
