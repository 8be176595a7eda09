// The firmware upgrade's reading of a HEX file (LoadFirmwareImage, as the
// job and check-firmware call it): the image is the 32 KB page and nothing
// around it, an accepted file shows no error, a refused one exactly one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "firmware/firmware_image.h"
#include "firmware/upgrade_firmware.h"
#include "fuzz/fuzz_support.h"

namespace {

static_assert(sizeof(vz::FirmwareImage) == 32768, "the image is the firmware page, exactly");

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardSize = 64;

// Bytes on each side of the image that nothing may touch.
struct GuardedImage {
    std::uint8_t before[kGuardSize];
    vz::FirmwareImage image;
    std::uint8_t after[kGuardSize];
};

bool GuardsIntact(const GuardedImage& guarded) {
    for (std::size_t i = 0; i < kGuardSize; ++i)
        if (guarded.before[i] != kGuard || guarded.after[i] != kGuard) return false;
    return true;
}

constexpr std::string_view kRemarkTitle = "IMPORTANT REMARK!";
constexpr std::string_view kWarningTitle = "Warning";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GuardedImage guarded;
    std::memset(&guarded, kGuard, sizeof guarded);
    const std::string path =
        vzfuzz::WriteInputFile("firmware.hex", std::string_view(reinterpret_cast<const char*>(data), size));

    vzfuzz::BoxRecorder recorder;
    const bool accepted = vz::LoadFirmwareImage(path.c_str(), guarded.image);
    const auto boxes = recorder.boxes();

    FUZZ_CHECK(GuardsIntact(guarded), boxes);
    if (accepted) {
        // At most the warning for data past the page, then the remark for
        // the download, and never an error.
        FUZZ_CHECK(!boxes.empty() && boxes.size() <= 2 && boxes.back().title == kRemarkTitle, boxes);
        FUZZ_CHECK(boxes.size() == 1 || boxes[0].title == kWarningTitle, boxes);
    } else {
        // Its one reason, and no remark: nothing is going to be sent.
        FUZZ_CHECK(boxes.size() == 1 && boxes[0].title == vzfuzz::kErrorTitle, boxes);
    }
    return 0;
}
