#include <cstring>
#include <string>

#include "core/fill_text.h"
#include "core/show_error_box.h"
#include "formats/map_formats.h"
#include "platform/translation.h"
#include "userpoints/user_point_area.h"
#include "userpoints/user_point_file.h"

namespace vz {

bool LoadMapPointFile(const char* szFile, std::uint8_t* staging, std::uint32_t* newCount) {
    *newCount = 0;
    MapReadOptions options;
    // A file with more points than the area takes is still read and
    // counted, so that the refusal can say how many it has and offer the
    // first ones; only more than staging holds is refused here, naming where
    // the file goes beyond it.
    options.maxPoints = kUserPointStagingRecords;
    MapReadResult result = ReadPointFile(szFile, options);
    if (!result.ok) {
        // TRANSLATORS: the first %s is the file's path, the second why it cannot be read.
        const std::string text = FillText(plat::Tr("The file %s cannot be read.\n%s\nNothing was written."), szFile,
                                            result.message.c_str());
        ShowErrorBox(text.c_str());
        return false;
    }
    if (result.records.empty()) {
        const std::string text = FillText(plat::Tr("The file %s holds no user points. Nothing was written."), szFile);
        ShowErrorBox(text.c_str());
        return false;
    }
    std::memset(staging, 0xFF, kUserPointStagingSize);
    for (const PointRecord& record : result.records) {
        std::memcpy(staging + *newCount * kPointRecordSize, record.bytes, kPointRecordSize);
        ++*newCount;
    }
    return true;
}

}  // namespace vz
