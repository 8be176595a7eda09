#include "cli/simulated_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/attached_devices.h"
#include "cli/device_fleet.h"
#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "cli/output_file.h"
#include "cli/run.h"
#include "cli/state_lock.h"
#include "cli/std_streams.h"
#include "cli/stop_requests.h"
#include "platform/console/console_ui.h"
#include "platform/file_paths.h"
#include "platform/hid.h"
#include "simulator/bus/demo_device.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/bus/sim_hid.h"
#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"

namespace cli {

namespace {

using sim::Vuzuzod;

// A second run waits this long for the first to end.
constexpr int kStateLockWaitMs = 30000;

// One simulated device: its state file, held for the run, and the device as
// the file left it.
struct SimulatedDevice {
    std::string state;
    std::unique_ptr<StateLock> lock;
    std::shared_ptr<Vuzuzod> device;
    bool existed = false;
    std::vector<std::uint8_t> before;
};

// For timing runs: VZ_SIM_REPORT_LATENCY_US makes every report take that
// long, as on a bus; without it the simulated device answers at once.
void SetLatencyFromEnvironment(Vuzuzod& device) {
    const char* micros = std::getenv("VZ_SIM_REPORT_LATENCY_US");
    if (!micros || !*micros) return;
    char* end = nullptr;
    const long value = std::strtol(micros, &end, 10);
    if (*end == '\0' && value > 0 && value <= 1000000) device.setReportLatency(std::chrono::microseconds(value));
}

// For tests that compare a fault with the same fault elsewhere (the kernel
// tests): VZ_SIM_UNPLUG_AT_REPORT=K unplugs the device instead of taking
// report K (counted from 0).
void UnplugFromEnvironment(Vuzuzod& device) {
    const char* at = std::getenv("VZ_SIM_UNPLUG_AT_REPORT");
    if (!at || !*at) return;
    char* end = nullptr;
    const long report = std::strtol(at, &end, 10);
    if (*end == '\0' && report >= 0 && report <= 1000000) device.unplugAtReport(static_cast<int>(report));
}

// VZ_SIM_FAIL_FEATURE_READ=N fails feature read N (counted from 0), as a
// device that stalls that request does.
void FailFeatureReadFromEnvironment(Vuzuzod& device) {
    const char* at = std::getenv("VZ_SIM_FAIL_FEATURE_READ");
    if (!at || !*at) return;
    char* end = nullptr;
    const long read = std::strtol(at, &end, 10);
    if (*end == '\0' && read >= 0 && read <= 1000000)
        device.failFeatureReads([read](int index) { return index == read; });
}

// For tests that send a signal at a chosen report: VZ_SIM_PAUSE_AT_REPORT=K
// (or K:N) holds the K-th report written (counted from 0) until the run has
// taken N stop signals (1 unless given), or 20 s have passed; meanwhile the
// state file's name is appended as a line to the file VZ_SIM_PAUSE_NOTE, so
// that the test knows when to send them.
void PauseFromEnvironment(Vuzuzod& device, const std::string& state) {
    const char* at = std::getenv("VZ_SIM_PAUSE_AT_REPORT");
    const char* note = std::getenv("VZ_SIM_PAUSE_NOTE");
    if (!at || !*at || !note || !*note) return;
    char* end = nullptr;
    const long report = std::strtol(at, &end, 10);
    long signals = 1;
    if (*end == ':') signals = std::strtol(end + 1, &end, 10);
    if (*end != '\0' || report < 0 || signals < 1) return;
    device.setWritePolicy([report, signals, state, noteFile = std::string(note)](int attempt, const std::uint8_t*) {
        if (attempt != report) return sim::WriteBehaviour{};
        std::ofstream(PathOf(noteFile), std::ios::app) << state << std::endl;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (StopSignalsTaken() < signals && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return sim::WriteBehaviour{};
    });
}

// For tests of a second program on a device: VZ_SIM_JOB_LOCK_ELSEWHERE=1
// has another program's job hold the job lock of every simulated device of
// the run (two runs on one state file never overlap: the state lock has
// the second wait).
void HoldJobLocksFromEnvironment(const std::vector<SimulatedDevice>& devices) {
    const char* held = std::getenv("VZ_SIM_JOB_LOCK_ELSEWHERE");
    if (!held || std::string(held) != "1") return;
    for (const SimulatedDevice& d : devices) sim::Bus::instance().holdJobLockElsewhere(SimulatedDevicePath(d.state), true);
}

// The device as the state file left it; a new one when there is no file.
std::shared_ptr<Vuzuzod> LoadDevice(const std::string& state) {
    auto device = std::make_shared<Vuzuzod>();
    SetLatencyFromEnvironment(*device);
    PauseFromEnvironment(*device, state);
    UnplugFromEnvironment(*device);
    FailFeatureReadFromEnvironment(*device);
    if (!plat::PathExists(state)) return device;
    std::string error;
    if (!sim::LoadVuzuzodState(*device, state, &error)) {
        console::fail(error + ".");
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

std::vector<FleetDevice> Fleet(const Options& options) {
    std::vector<FleetDevice> fleet;
    for (const std::string& state : options.simulate) fleet.push_back({{SimulatedDevicePath(state), true, ""}, state});
    return fleet;
}

// Takes every state file's lock, in one order for every run, so that two
// runs on the same files never wait for each other in a circle; then loads them.
bool LoadAll(const Options& options, std::vector<SimulatedDevice>* devices) {
    for (const std::string& state : options.simulate) devices->push_back(SimulatedDevice{state, nullptr, nullptr, false, {}});
    std::vector<SimulatedDevice*> byName;
    for (SimulatedDevice& d : *devices) byName.push_back(&d);
    std::sort(byName.begin(), byName.end(), [](auto* a, auto* b) { return a->state < b->state; });
    for (SimulatedDevice* d : byName) {
        d->lock = std::make_unique<StateLock>(d->state, kStateLockWaitMs);
        if (!d->lock->held()) {
            const std::string& problem = d->lock->problem();
            console::fail("another run is using the simulated VUZUZOD in " + d->state +
                          " (or its lock file cannot be made); nothing was done." +
                          (problem.empty() ? "" : " Lock file: " + problem + "."));
            return false;
        }
    }
    for (SimulatedDevice& d : *devices) {
        d.device = LoadDevice(d.state);
        if (!d.device) return false;
        d.existed = plat::PathExists(d.state);
        d.before = sim::VuzuzodStateBytes(*d.device);
    }
    return true;
}

// A run that changed nothing leaves the file as it was.
bool SaveChanged(const std::vector<SimulatedDevice>& devices) {
    bool saved = true;
    for (const SimulatedDevice& d : devices) {
        if (d.existed && sim::VuzuzodStateBytes(*d.device) == d.before) continue;
        std::string error;
        if (!sim::SaveVuzuzodState(*d.device, d.state, &error)) {
            console::fail(error + ".");
            saved = false;
        }
    }
    return saved;
}

}  // namespace

std::string SimulatedDevicePath(const std::string& state) { return "sim:" + state; }

int RunSimulated(const Options& options) {
    for (std::size_t i = 0; i < options.simulate.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (options.simulate[i] == options.simulate[k]) {
                console::fail("--simulate " + options.simulate[i] + " is given twice: one device per state file.");
                return Finish(options, kExitFailed, Report{});
            }
    // Each child process takes its own device's lock.
    if (options.spec->command == Command::List) return RunList(options, Fleet(options));
    if (options.all) return RunOnAll(options, Fleet(options));

    std::vector<SimulatedDevice> devices;
    if (!LoadAll(options, &devices)) return Finish(options, kExitFailed, Report{});
    std::vector<AttachedDevice> attached;
    for (const FleetDevice& f : Fleet(options)) attached.push_back(f.device);
    int code = kExitFailed;
    const std::optional<std::string> chosen = ChooseDevice(options, attached, &code);
    if (!chosen) return Finish(options, code, Report{});
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const SimulatedDevice& d) { return SimulatedDevicePath(d.state) == *chosen; });
    Vuzuzod& device = *it->device;

    Report report;
    report.fields["device"] = *chosen;
    sim::Bus& bus = sim::Bus::instance();
    bus.reset();
    switch (options.spec->command) {
        case Command::Dump:
            code = WriteNewOutputFile(options.file, WholeMemory(device), options.force) ? kExitDone : kExitFailed;
            report.fields["file"] = options.file;
            report.line = "Wrote the memory of " + *chosen + " to " + Shown(options.file);
            break;
        case Command::Replug:
            // Powering off returns it to user data mode, as with the real device.
            bus.plug(it->device, *chosen);
            bus.unplug(*chosen);
            code = kExitDone;
            report.line = "Re-plugged: the simulated VUZUZOD is in user data mode.";
            break;
        default:
            for (const SimulatedDevice& d : devices) {
                // Instant unless VUZUZOD_SIM_TIMING=frames asks for the bus's pace.
                sim::ApplyTiming(*d.device, sim::Timing::Instant);
                bus.plug(d.device, SimulatedDevicePath(d.state));
            }
            HoldJobLocksFromEnvironment(devices);
            code = RunOnOneDevice(options, sim::kSimulatedHid, *chosen, &report);
            bus.reset();
            break;
    }
    // The state is kept also when the job failed: the device is as it left it.
    if (!SaveChanged(devices)) code = kExitFailed;
    return Finish(options, code, report);
}

}  // namespace cli
