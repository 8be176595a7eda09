/*
 * Builds the simulated device that the -sim programs start with and plugs it onto the shared bus.
 * PlugDemoDevice puts it in user data mode, fills its user area with the encoded sample points,
 * applies the timing and plugs it. ApplyTiming lets the VUZUZOD_SIM_TIMING variable override the
 * program's own choice. UnplugDemoDevice and PlugDemoDeviceAgain both work on the bus's default
 * path, so the re-plug pair brings back the same device object.
 */
#include "simulator/bus/demo_device.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <iterator>
#include <vector>

#include "simulator/bus/sim_bus.h"

namespace sim {

namespace {

struct SamplePoint {
    double latitude, longitude;  // degrees
    std::uint8_t attribute1, attribute2;
};

// A few places the user might have stored.
constexpr SamplePoint kSamplePoints[] = {
    {51.50069, -0.12458, 0x01, 0x30}, {48.85837, 2.29448, 0x02, 0x32}, {52.37310, 4.89224, 0x01, 0x50},
    {50.84667, 4.35247, 0x03, 0x46}, {40.41678, -3.70379, 0x02, 0x3C},
};

void AppendBigEndian(std::vector<std::uint8_t>& bytes, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// The user point area: a big-endian count, then 10-byte records with the
// coordinates in arc seconds.
std::vector<std::uint8_t> SampleUserArea() {
    // The count takes two bytes, high byte first: five points give 00 05. Each record then adds 4
    // + 4 + 1 + 1 = 10 bytes, so the whole area is 2 + 5 × 10 = 52 bytes.
    constexpr auto count = static_cast<std::uint16_t>(std::size(kSamplePoints));
    std::vector<std::uint8_t> area{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    for (const SamplePoint& point : kSamplePoints) {
        // Degrees times 3600 gives arc seconds, which are stored as a float rather than as the
        // double.
        AppendBigEndian(area, static_cast<float>(point.latitude * 3600.0));
        AppendBigEndian(area, static_cast<float>(point.longitude * 3600.0));
        area.push_back(point.attribute1);
        area.push_back(point.attribute2);
    }
    return area;
}

}  // namespace

std::shared_ptr<Vuzuzod> PlugDemoDevice() {
    auto device = std::make_shared<Vuzuzod>();
    device->setModeCode(Vuzuzod::kModeUserData);
    device->setUserArea(SampleUserArea());
    ApplyTiming(*device, Timing::UsbFrames);
    Bus::instance().plug(device);
    return device;
}

void ApplyTiming(Vuzuzod& device, Timing programsChoice) {
    Timing timing = programsChoice;
    // Only the exact strings "frames" and "instant" change the timing; any other value leaves
    // programsChoice in force.
    if (const char* chosen = std::getenv("VUZUZOD_SIM_TIMING")) {
        if (std::string_view(chosen) == "frames") timing = Timing::UsbFrames;
        if (std::string_view(chosen) == "instant") timing = Timing::Instant;
    }
    device.setFrameTiming(timing == Timing::UsbFrames);
}

void UnplugDemoDevice() { Bus::instance().unplug(Bus::kDefaultPath); }

void PlugDemoDeviceAgain(const std::shared_ptr<Vuzuzod>& device) {
    Bus& bus = Bus::instance();
    // Plugs only while the default path is free, because Bus::plug throws on a path that is
    // already plugged.
    if (!bus.isPlugged(Bus::kDefaultPath)) bus.plug(device);
}

}  // namespace sim
