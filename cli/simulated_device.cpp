#include "cli/simulated_device.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/device_session.h"
#include "cli/exit_codes.h"
#include "cli/output_file.h"
#include "cli/state_lock.h"
#include "platform/console/console_ui.h"
#include "platform/hid.h"
#include "simulator/demo_device.h"
#include "simulator/sim_bus.h"
#include "simulator/sim_hid.h"
#include "simulator/sim_state_file.h"
#include "simulator/vuzuzod_model.h"

namespace cli {

namespace {

using sim::Vuzuzod;

// A second run waits this long for the first to end.
constexpr int kStateLockWaitMs = 30000;

// The device as the state file left it; a new one when there is no file.
std::shared_ptr<Vuzuzod> LoadDevice(const std::string& state) {
    auto device = std::make_shared<Vuzuzod>();
    std::error_code ec;
    if (!std::filesystem::exists(state, ec)) return device;
    std::string error;
    if (!sim::LoadVuzuzodState(*device, state, &error)) {
        console::note("Error: " + error + ".");
        return nullptr;
    }
    return device;
}

// The firmware page, the seven database pages and the user point area.
std::vector<std::uint8_t> WholeMemory(const Vuzuzod& device) {
    std::vector<std::uint8_t> memory;
    memory.reserve(Vuzuzod::kPageSize * Vuzuzod::kPageCount + Vuzuzod::kUserAreaSize);
    for (int page = 0; page < Vuzuzod::kPageCount; ++page) {
        std::vector<std::uint8_t> bytes = device.pageBytes(page);
        memory.insert(memory.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> userArea = device.userArea();
    memory.insert(memory.end(), userArea.begin(), userArea.end());
    return memory;
}

}  // namespace

int RunSimulated(const Options& options) {
    const std::string& state = *options.simulate;
    StateLock lock(state, kStateLockWaitMs);
    if (!lock.held()) {
        console::note("Error: another run is using the simulated VUZUZOD in " + state +
                      " (or its lock file cannot be made); nothing was done.");
        return kExitFailed;
    }
    std::shared_ptr<Vuzuzod> device = LoadDevice(state);
    if (!device) return kExitFailed;
    std::error_code ec;
    const bool existed = std::filesystem::exists(state, ec);
    const std::vector<std::uint8_t> before = sim::VuzuzodStateBytes(*device);

    int code = kExitDone;
    sim::Bus& bus = sim::Bus::instance();
    bus.reset();
    switch (options.spec->command) {
        case Command::Dump:
            code = WriteNewOutputFile(options.file, WholeMemory(*device)) ? kExitDone : kExitFailed;
            break;
        case Command::Replug:
            // Powering off returns it to user data mode, as with the real device.
            bus.plug(device);
            bus.unplug(sim::Bus::kDefaultPath);
            console::note("Re-plugged: the simulated VUZUZOD is in user data mode.");
            break;
        default:
            plat::UseHidBackend(sim::kSimulatedHid);
            // Instant unless VUZUZOD_SIM_TIMING=frames asks for the bus's pace.
            sim::ApplyTiming(*device, sim::Timing::Instant);
            bus.plug(device);
            code = RunDeviceCommand(options);
            bus.reset();
            break;
    }

    // A run that changed nothing leaves the file as it was.
    if (existed && sim::VuzuzodStateBytes(*device) == before) return code;
    std::string error;
    if (!sim::SaveVuzuzodState(*device, state, &error)) {
        console::note("Error: " + error + ".");
        return kExitFailed;
    }
    return code;
}

}  // namespace cli
