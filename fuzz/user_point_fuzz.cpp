// "Write User Data" reading a user point file (.txt): an accepted file fits
// the area and shows nothing, a refused one shows exactly one message, and
// the records saved again as a user point file read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/user_point_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vzfuzz::PointFileKind;
    const auto records =
        vzfuzz::LoadChecked(PointFileKind::UserPoints, std::string_view(reinterpret_cast<const char*>(data), size));
    vzfuzz::CheckRoundTrip(records, PointFileKind::UserPoints);
    return 0;
}
