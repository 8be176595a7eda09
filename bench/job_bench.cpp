/*
 * Runs each of the five jobs once through its main-dialog button against a fresh simulated
 * VUZUZOD, and records per job the traffic the device saw, a timing bound and whether the job did
 * its work. Each job function builds a Session, scripts the file dialogs and message boxes it
 * expects, presses the button, then checks the device or the saved file and passes the verdict
 * through Check. The Session constructor resets the shared UI, bus and app state singletons, so a
 * second Session alive at once would reset the first's.
 */
#include "bench/job_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "app/main_dialog.h"
#include "app/start_up.h"
#include "core/app_state.h"
#include "device/device_link.h"
#include "firmware/firmware_image.h"
#include "platform/hid.h"
#include "platform/kernel.h"
#include "platform/scripted/scripted_ui.h"
#include "resources/resource_ids.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
// Counted once for every set-mode report the device received, as the wait the protocol asks for
// after that command.
constexpr double kSetModeWaitMs = 1000;
// Command bytes as they stand in byte 1 of a received report; press and Database look for them
// there.
constexpr std::uint8_t kCmdSetMode = 9;
constexpr std::uint8_t kCmdWrite = 3;

// Box texts the firmware and database jobs must show, matched through expectBox.
const char* kRemark = "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
const char* kReplug = "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";

// The system started as the program's entry starts it, the main dialog open
// on a linked device, and everything the linking sent forgotten.
class Session {
public:
    // The device is plugged, with frame timing on, before the main dialog opens, so the dialog
    // opens on a device already on the bus.
    explicit Session(std::shared_ptr<sim::Vuzuzod> device) : device_(std::move(device)) {
        ui_.reset();
        bus_.reset();
        vz::ResetAppState();
        library_ = plat::LoadHidLibrary("HID.DLL");
        vz::BindHidEntries(library_);
        vz::CreateSharedObjects();
        device_->setFrameTiming(true);
        bus_.plug(device_);
        dlg_ = ui_.openDialog(res::kMainDialog, vz::MainDialogProc);
        ui_.pumpPosted();
        // The listener's read pending: the link has settled.
        auto deadline = Clock::now() + std::chrono::seconds(5);
        // Waits at most 5 s for the listener thread's read to be pending on the bus; when no input
        // thread was started the loop ends at once.
        while (vz::g_app.hInputThread && bus_.pendingReadCount() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Drops the reports the linking sent, so press counts only the job's own.
        device_->clearReports();
    }

    // Closes what the constructor opened: the dialog through its exit button when still open, then
    // the link, the shutdown event and the library, and resets bus and UI so the next Session
    // starts from nothing.
    ~Session() {
        if (!ui_.ended(dlg_)) ui_.command(dlg_, res::kExitButton);
        if (vz::IsDeviceOpen()) vz::CloseDeviceLink(nullptr);
        plat::CloseEvent(vz::g_app.hShutdownEvent);
        vz::g_app.hShutdownEvent = nullptr;
        plat::FreeHidLibrary(library_);
        bus_.reset();
        ui_.reset();
    }

    bool linked() const { return vz::g_app.linkMode == vz::LinkMode::UserData; }

    // Presses the button and, for the database, waits for its worker.
    JobRun press(const std::string& job, int button) {
        // The wall time spans the button's handler and, for the database job only, the pumping of
        // UI messages until the worker thread's handle is cleared, with 600000 as the pump's
        // limit.
        JobRun run;
        run.job = job;
        auto start = Clock::now();
        ui_.command(dlg_, button);
        if (button == res::kSystemDataButton)
            ui_.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 600000);
        run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        std::vector<sim::Report> reports = device_->reports();
        run.reports = static_cast<int>(reports.size());
        run.featureReads = device_->featureReadCount();
        run.waitsMs = kSetModeWaitMs * static_cast<double>(std::count_if(
                                           reports.begin(), reports.end(),
                                           [](const sim::Report& r) { return r[1] == kCmdSetMode; }));
        // One 1 ms frame per report and per feature read, plus the waits: 2,050 reports, 2 feature
        // reads and one set-mode report give 2050 + 2 + 1000 = 3052 ms.
        run.boundMs = run.reports + run.featureReads + run.waitsMs;
        // Each later check overwrites the message of an earlier one, so a protocol violation is
        // reported over a box count mismatch, which is reported over a missing box.
        if (!ui_.pendingExpectations().empty()) run.problem = "a box that was expected did not come";
        std::size_t expected = expectedBoxes_;
        if (ui_.boxes().size() != expected) run.problem = "a box beyond those expected: " + ui_.boxes().back().text;
        if (!device_->violations().empty()) run.problem = "protocol violation: " + device_->violations().front();
        return run;
    }

    // Each expected box is also counted so press can tell whether any box beyond them was shown.
    void expectBox(const std::string& text, int answer = plat::kAnswerOk) {
        ui_.expectBox(text, answer);
        ++expectedBoxes_;
    }

    scripted::Ui& ui() { return ui_; }
    sim::Vuzuzod& device() { return *device_; }

private:
    scripted::Ui& ui_ = scripted::Ui::instance();
    sim::Bus& bus_ = sim::Bus::instance();
    std::shared_ptr<sim::Vuzuzod> device_;
    plat::LibraryHandle library_ = nullptr;
    plat::WindowHandle dlg_ = nullptr;
    std::size_t expectedBoxes_ = 0;
};

// Builds the user area for count points: a two-byte big-endian count, then 10 bytes per point from
// the first 20 hex digits of PointLine. For 819 that is 0x03, 0x33 and 8,190 point bytes, 8,192 in
// all.
std::vector<std::uint8_t> UserArea(int count) {
    std::vector<std::uint8_t> area{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    for (int i = 0; i < count; ++i) {
        std::string line = PointLine(i);
        for (int k = 0; k < 10; ++k) area.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(2 * k, 2), nullptr, 16)));
    }
    return area;
}

// A problem press already found is kept; the job's own check fills in its message only when none
// is set, and the run is done exactly when no problem remains.
void Check(JobRun& run, bool done, const char* problem) {
    if (run.problem.empty() && !done) run.problem = problem;
    run.done = run.problem.empty();
}

JobRun Firmware(Files& files) {
    std::string path = files.hex();
    Session session(std::make_shared<sim::Vuzuzod>());
    session.ui().expectFileDialog(path);
    session.expectBox(kRemark);
    char confirm[80];
    // High nibble is the major and low nibble the minor version, so 0x31 shows as VER:3.1.
    std::snprintf(confirm, sizeof confirm, "Loaded Software - VER:%d.%d %s", kFirmwareVersionByte >> 4,
                  kFirmwareVersionByte & 0x0F, vz::LanguageName(kFirmwareLanguageByte));
    session.expectBox(confirm);
    session.expectBox(kReplug);
    JobRun run = session.press("firmware 32 KB", res::kFirmwareButton);
    std::vector<std::uint8_t> page = session.device().pageBytes(0);
    bool same = true;
    for (int i = 0; i < 0x8000; ++i) same = same && page[static_cast<std::size_t>(i)] == FirmwareByte(i);
    Check(run, same, "the firmware page differs from the file");
    return run;
}

JobRun Database(Files& files) {
    std::string path = files.database();
    Session session(std::make_shared<sim::Vuzuzod>());
    session.ui().expectFileDialog(path);
    session.expectBox(kRemark);
    session.expectBox(kDatabaseVersionText);
    session.expectBox(kReplug);
    JobRun run = session.press("database 22,932 records", res::kSystemDataButton);
    int writes = 0;
    // The job counts as sent when exactly seven write reports reached the device and the sector
    // text reads ALL DONE !!.
    for (const sim::Report& r : session.device().reports()) writes += r[1] == kCmdWrite;
    Check(run, writes == 7 && session.ui().text(session.ui().mainDialog(), res::kSectorText) == "ALL DONE !!",
          "the seven sectors were not all sent");
    return run;
}

JobRun ReadPoints(Files& files) {
    auto device = std::make_shared<sim::Vuzuzod>();
    device->setUserArea(UserArea(kUserPoints));
    Session session(device);
    std::string path = files.freshName("read");
    // Answers the save dialog as a user would: asks for all 819 points and presses save-as, whose
    // file dialog then gets the fresh name.
    session.ui().onModalDialog(res::kSaveUserDataDialog, [&session](plat::WindowHandle d) {
        session.ui().setText(d, res::kNumberEdit, std::to_string(kUserPoints));
        session.ui().command(d, res::kSaveAsButton);
    });
    session.ui().expectFileDialog(path);
    JobRun run = session.press("read 819 points", res::kReadUserDataButton);
    // The file is opened with .txt added to the chosen name; only lines of at least 20 characters
    // count as points.
    std::ifstream saved(path + ".txt");
    int lines = 0;
    for (std::string line; std::getline(saved, line);) lines += line.size() >= 20;
    Check(run, lines >= kUserPoints, "the saved file does not hold every point");
    return run;
}

JobRun WritePoints(Files& files) {
    std::string path = files.points();
    Session session(std::make_shared<sim::Vuzuzod>());
    session.ui().expectFileDialog(path);
    JobRun run = session.press("write 819 points", res::kWriteUserDataButton);
    // The user area must equal the file's points in UserArea's layout, padded with zeros to the
    // full kUserAreaSize.
    Check(run, session.device().userArea() == [] {
        std::vector<std::uint8_t> area = UserArea(kUserPoints);
        area.resize(sim::Vuzuzod::kUserAreaSize, 0);
        return area;
    }(), "the device does not hold the file's points");
    return run;
}

JobRun ErasePoints(Files&) {
    auto device = std::make_shared<sim::Vuzuzod>();
    device->setUserArea(UserArea(kUserPoints));
    Session session(device);
    session.expectBox("Delete ALL User Data ?\nAll 819 user points will be lost.");
    JobRun run = session.press("erase", res::kEraseUserDataButton);
    std::vector<std::uint8_t> area = session.device().userArea();
    // Only the two count bytes are checked for zero; the point bytes after them are not looked at.
    Check(run, area[0] == 0 && area[1] == 0, "the count is not 0");
    return run;
}

}  // namespace

// A braced list is evaluated left to right, so the jobs run in the order the header gives.
std::vector<JobRun> RunEveryJob(Files& files) {
    return {Firmware(files), Database(files), ReadPoints(files), WritePoints(files), ErasePoints(files)};
}

}  // namespace bench
