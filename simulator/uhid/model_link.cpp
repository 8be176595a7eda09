/*
 * Connects a transport program to the simulated VUZUZOD model through the in-process bus.
 * OpenModel builds the model, loading its state file when one exists, applies the requested
 * faults, selects the simulated HID backend, plugs the model in and opens it with the plat:: HID
 * calls. One process-wide Link holds the model, the open handle, the state file path and the
 * feature-read entry, and every other function reads it, so OpenModel must succeed before any of
 * them is called. SaveModel writes the model back to the path OpenModel was given.
 */
#include "simulator/uhid/model_link.h"

#include <memory>

#include "platform/file_paths.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/bus/sim_hid.h"
#include "simulator/model/sim_state_file.h"
#include "simulator/model/vuzuzod_model.h"

// The bus tells the program's dialogs of a plug or unplug; this program has
// none: the kernel tells its own listeners.
void plat::NotifyDeviceChange() {}

namespace uhid_sim {
namespace {

constexpr const char* kPath = "uhid:vuzuzod";

struct Link {
    std::string stateFile;
    std::shared_ptr<sim::Vuzuzod> device;
    // Stays kInvalidFile until OpenModel opens kPath on the bus.
    plat::FileHandle handle = plat::kInvalidFile;
    plat::HidGetFeatureFn getFeature = nullptr;
};

Link& TheLink() {
    static Link link;
    return link;
}

}  // namespace

bool OpenModel(const std::string& stateFile, const Faults& faults, std::string* error) {
    Link& l = TheLink();
    l.stateFile = stateFile;
    l.device = std::make_shared<sim::Vuzuzod>();
    // A missing state file leaves a new device; a file that exists but fails to load ends the
    // open, with *error set by the loader.
    if (plat::PathExists(stateFile) && !sim::LoadVuzuzodState(*l.device, stateFile, error)) return false;
    // Only the read whose index equals n fails: with n = 2, reads 0 and 1 succeed, read 2 fails
    // and later reads succeed again.
    if (faults.failFeatureRead >= 0)
        l.device->failFeatureReads([n = faults.failFeatureRead](int index) { return index == n; });
    if (faults.slowModeSwitch > 0) l.device->switchModeSlowly(faults.slowModeSwitch);

    // The backend is chosen and the bus reset before the plug, so the model is plugged into a
    // fresh bus that the plat:: calls below then reach.
    plat::UseHidBackend(sim::kSimulatedHid);
    sim::Bus::instance().reset();
    sim::Bus::instance().plug(l.device, kPath);
    plat::LibraryHandle library = plat::LoadHidLibrary("hid.dll");
    l.getFeature = library ? reinterpret_cast<plat::HidGetFeatureFn>(plat::FindLibraryEntry(library, "HidD_GetFeature"))
                           : nullptr;
    l.handle = plat::OpenDevicePath(kPath);
    // The open needs both the feature entry and the handle; a failure of either gives the same
    // error.
    if (!l.getFeature || l.handle == plat::kInvalidFile) {
        *error = "the simulated VUZUZOD could not be opened on its bus";
        return false;
    }
    return true;
}

bool SendReport(const std::uint8_t* data, std::size_t size) {
    Link& l = TheLink();
    plat::IoRecord io{};
    std::uint32_t sent = 0;
    // True means the write finished at once; any error other than pending is a failure straight
    // away.
    if (plat::StartWrite(l.handle, data, static_cast<std::uint32_t>(size), &sent, &io)) return true;
    // A pending write finishes when the model's write policy says so.
    if (plat::LastError() != plat::kErrorIoPending) return false;
    // No timeout: the wait lasts until the model completes the write, and GetIoResult then reports
    // its outcome.
    plat::WaitForIo(l.handle, &io, plat::kInfinite);
    return plat::GetIoResult(l.handle, &io, &sent, false);
}

bool ReadFeature(Report* reply) {
    Link& l = TheLink();
    // Zeroing first leaves any byte the feature read does not fill at 0.
    reply->fill(0);
    return l.getFeature(l.handle, reply->data(), static_cast<std::uint32_t>(reply->size())) != 0;
}

bool ModelPlugged() { return sim::Bus::instance().isPlugged(kPath); }

void UnplugModel() { sim::Bus::instance().unplug(kPath); }

bool TakeInputReport(std::uint8_t position, const std::string& text, std::array<std::uint8_t, 9>* report) {
    Link& l = TheLink();
    // The report is queued in the model before the read is started, so the read has something to
    // take.
    l.device->sendInputReport(position, text);
    plat::IoRecord io{};
    std::uint32_t got = 0;
    report->fill(0);
    if (plat::StartRead(l.handle, report->data(), static_cast<std::uint32_t>(report->size()), &got, &io)) return true;
    if (plat::LastError() != plat::kErrorIoPending) return false;
    // The read waits at most 1000 ms; on timeout it is cancelled, so it cannot later complete into
    // the caller's report through the local IoRecord.
    if (!plat::WaitForIo(l.handle, &io, 1000)) {
        plat::CancelIo(l.handle);
        return false;
    }
    return plat::GetIoResult(l.handle, &io, &got, false);
}

std::vector<std::string> ModelViolations() { return TheLink().device->violations(); }

int ModelReportCount() { return static_cast<int>(TheLink().device->reportCount()); }

bool SaveModel(std::string* error) {
    Link& l = TheLink();
    return sim::SaveVuzuzodState(*l.device, l.stateFile, error);
}

}  // namespace uhid_sim
