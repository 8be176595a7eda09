#include "cli/simulated_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/attached_devices.h"
#include "cli/device_fleet.h"
#include "cli/doctor_command.h"
#include "cli/exit_codes.h"
#include "cli/job_report.h"
#include "cli/output_file.h"
#include "cli/run.h"
#include "cli/state_lock.h"
#include "cli/std_streams.h"
#include "cli/stop_requests.h"
#include "platform/console/console_ui.h"
#include "platform/console/console_format.h"
#include "platform/file_paths.h"
#include "platform/hid.h"
#include "platform/translation.h"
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

// For tests of --retry: VZ_SIM_FAIL_ONCE=NOTE makes a device whose state
// file is not yet a line of the file NOTE answer its status, then fail every
// feature read after it, and adds the line: its first run fails, the next
// one goes through.
void FailOnceFromEnvironment(Vuzuzod& device, const std::string& state) {
    const char* note = std::getenv("VZ_SIM_FAIL_ONCE");
    if (!note || !*note) return;
    std::ifstream seen{PathOf(note)};
    for (std::string line; std::getline(seen, line);)
        if (line == state) return;
    std::ofstream(PathOf(note), std::ios::app) << state << std::endl;
    device.failFeatureReads([](int readIndex) { return readIndex >= 1; });
}

// For tests and demonstrations of what "doctor" tells: VUZUZOD_SIM_STAGE
// puts every simulated device on the bus as a real one may be found.
enum class Stage {
    Ready,
    NoDevice,      // not on USB at all (no cable, a charge-only cable)
    NoDriver,      // on USB, but no HID driver took it
    NoPermission,  // its HID interface does not open: access denied
    OtherMode,     // it answers a mode code that is neither of the two
    Busy,          // another program's job holds it
};

constexpr std::uint8_t kStagedModeCode = 7;

// Nullopt for a value that names no stage (said once, as a failure).
std::optional<Stage> StageFromEnvironment() {
    const char* value = std::getenv("VUZUZOD_SIM_STAGE");
    if (!value || !*value || std::string(value) == "ready") return Stage::Ready;
    const std::string stage = value;
    if (stage == "no-device") return Stage::NoDevice;
    if (stage == "no-driver") return Stage::NoDriver;
    if (stage == "no-permission") return Stage::NoPermission;
    if (stage == "other-mode") return Stage::OtherMode;
    if (stage == "busy") return Stage::Busy;
    console::fail(console::Format(
        plat::Tr("VUZUZOD_SIM_STAGE=%s names no stage (ready, no-device, no-driver, no-permission, other-mode, busy)."),
        stage.c_str()));
    return std::nullopt;
}

// The device at its place on the simulated bus, as the stage has it: port
// 1-N, N its place among the --simulate files.
void PlugStaged(sim::Bus& bus, const std::shared_ptr<Vuzuzod>& device, const std::string& path, std::size_t position,
                Stage stage) {
    const std::string port = "1-" + std::to_string(position + 1);
    switch (stage) {
        case Stage::NoDevice: return;
        case Stage::NoDriver: bus.addUsbDevice(port, "", plat::UsbDeviceState::NoDriver); return;
        case Stage::NoPermission:
            bus.addInterface(path, sim::Bus::kVendorId, sim::Bus::kProductId, false, device);
            break;
        case Stage::OtherMode: device->setModeCode(kStagedModeCode); bus.plug(device, path); break;
        case Stage::Busy:
            bus.plug(device, path);
            bus.holdJobLockElsewhere(path, true);
            break;
        case Stage::Ready: bus.plug(device, path); break;
    }
    bus.setUsbIdentity(path, port, "");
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
    FailOnceFromEnvironment(*device, state);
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

// Every device as the bus shows it once staged, with the state file of each;
// each child process takes its own device's lock.
std::vector<FleetDevice> StagedFleet(const Options& options, Stage stage) {
    sim::Bus& bus = sim::Bus::instance();
    bus.reset();
    for (std::size_t i = 0; i < options.simulate.size(); ++i)
        PlugStaged(bus, std::make_shared<Vuzuzod>(), SimulatedDevicePath(options.simulate[i]), i, stage);
    plat::UseHidBackend(sim::kSimulatedHid);
    std::vector<FleetDevice> fleet;
    for (const AttachedDevice& device : ListAttachedDevices(nullptr))
        for (const std::string& state : options.simulate)
            if (SimulatedDevicePath(state) == device.path) fleet.push_back({device, state});
    return fleet;
}

// "doctor" on the staged bus. A state file that another run holds is a
// device that another program's job holds.
int RunSimulatedDoctor(const Options& options, Stage stage) {
    DoctorSimulation simulation;
    for (const std::string& state : options.simulate) {
        simulation.stateOfPath.emplace_back(SimulatedDevicePath(state), state);
        StateLock lock(state, 0);
        if (!lock.held() && lock.problem().empty()) simulation.heldPaths.push_back(SimulatedDevicePath(state));
    }
    sim::Bus& bus = sim::Bus::instance();
    bus.reset();
    for (std::size_t i = 0; i < options.simulate.size(); ++i)
        PlugStaged(bus, std::make_shared<Vuzuzod>(), SimulatedDevicePath(options.simulate[i]), i, stage);
    plat::UseHidBackend(sim::kSimulatedHid);
    const int code = RunDoctor(options, simulation);
    bus.reset();
    return code;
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
            console::fail(
                problem.empty()
                    ? console::Format(plat::Tr("another run is using the simulated VUZUZOD in %s (or its lock file "
                                               "cannot be made); nothing was done."),
                                      d->state.c_str())
                    : console::Format(plat::Tr("another run is using the simulated VUZUZOD in %s (or its lock file "
                                               "cannot be made); nothing was done. Lock file: %s."),
                                      d->state.c_str(), problem.c_str()));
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
                console::fail(console::Format(plat::Tr("--simulate %s is given twice: one device per state file."),
                                              options.simulate[i].c_str()));
                return Finish(options, kExitFailed, Report{});
            }
    const std::optional<Stage> stage = StageFromEnvironment();
    if (!stage) return Finish(options, kExitFailed, Report{});
    if (options.spec->command == Command::Doctor) return RunSimulatedDoctor(options, *stage);
    if (options.spec->command == Command::List) return RunList(options, StagedFleet(options, *stage));
    if (options.all) return RunOnAll(options, StagedFleet(options, *stage));

    std::vector<SimulatedDevice> devices;
    if (!LoadAll(options, &devices)) return Finish(options, kExitFailed, Report{});
    std::vector<AttachedDevice> attached;
    for (std::size_t i = 0; i < options.simulate.size(); ++i)
        if (*stage != Stage::NoDevice && *stage != Stage::NoDriver)
            attached.push_back({SimulatedDevicePath(options.simulate[i]), *stage != Stage::NoPermission,
                                *stage == Stage::NoPermission ? plat::Tr("it cannot be opened: permission denied") : "",
                                "1-" + std::to_string(i + 1), ""});
    int code = kExitFailed;
    const std::optional<std::string> chosen = ChooseDevice(options, attached, &code);
    if (!chosen) return Finish(options, code, Report{});
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const SimulatedDevice& d) { return SimulatedDevicePath(d.state) == *chosen; });
    Vuzuzod& device = *it->device;

    Report report;
    report.fields["device"] = *chosen;
    std::vector<std::uint8_t> modeCodes;
    sim::Bus& bus = sim::Bus::instance();
    bus.reset();
    switch (options.spec->command) {
        case Command::Dump:
            code = WriteNewOutputFile(options.file, WholeMemory(device), options.force) ? kExitDone : kExitFailed;
            report.fields["file"] = options.file;
            report.line = console::Format(plat::Tr("Wrote the memory of %s to %s"), chosen->c_str(),
                                          Shown(options.file).c_str());
            break;
        case Command::Replug:
            // Powering off returns it to user data mode, as with the real device.
            bus.plug(it->device, *chosen);
            bus.unplug(*chosen);
            code = kExitDone;
            report.line = plat::Tr("Re-plugged: the simulated VUZUZOD is in user data mode.");
            break;
        default:
            for (std::size_t i = 0; i < devices.size(); ++i) {
                const SimulatedDevice& d = devices[i];
                // Instant unless VUZUZOD_SIM_TIMING=frames asks for the bus's pace.
                sim::ApplyTiming(*d.device, sim::Timing::Instant);
                modeCodes.push_back(d.device->modeCode());
                PlugStaged(bus, d.device, SimulatedDevicePath(d.state), i, *stage);
            }
            HoldJobLocksFromEnvironment(devices);
            code = RunOnOneDevice(options, sim::kSimulatedHid, *chosen, &report);
            bus.reset();
            // A staged mode is the stage's, not the device's: the file keeps the one it had.
            if (*stage == Stage::OtherMode)
                for (std::size_t i = 0; i < devices.size(); ++i) devices[i].device->setModeCode(modeCodes[i]);
            break;
    }
    // The state is kept also when the job failed: the device is as it left it.
    if (!SaveChanged(devices)) code = kExitFailed;
    return Finish(options, code, report);
}

}  // namespace cli
