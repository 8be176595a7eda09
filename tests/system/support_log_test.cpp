// The support log of the dialog programs: what a run writes (the program,
// the device, every box and status text, each job's outcome, no path but
// the owner's own choices), the runs kept, a folder that cannot be made,
// and "Copy details".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "core/app_state.h"
#include "core/support_log.h"
#include "platform/kernel.h"
#include "resources/resource_ids.h"
#ifndef _WIN32
#include "tests/support/mounted_image.h"
#endif
#include "tests/support/state_folder.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

namespace fs = std::filesystem;

constexpr vz::ProgramKind kProgram{"vuzuzod-toolbox", false};
constexpr const char* kEraseQuestion = "Delete ALL User Data ?\nAll 200 user points will be lost.";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The log files of one program, oldest first.
std::vector<fs::path> RunLogs(const fs::path& folder, const std::string& program) {
    std::vector<fs::path> logs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = Utf8(entry.path().filename());
        if (name.starts_with(program + "_") && name.ends_with(".log")) logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

class SupportLogTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        state.emplace();
    }
    void TearDown() override {
        SystemTest::TearDown();
        state.reset();
    }

    fs::path LogFolder() const { return state->path() / "vuzuzod-toolbox" / "logs"; }

    // A VUZUZOD holding 200 user points: enough for a read of many reports.
    void PlugWithPoints() {
        PlugDevice();
        std::vector<std::uint8_t> area(2 + 200 * 10, 0x11);
        area[0] = 0;
        area[1] = 200;
        device->setUserArea(area);
    }

    // Runs the program as its entry does; script plays the user in the main dialog, then EXIT.
    void RunProgram(const std::function<void(plat::WindowHandle)>& script, const vz::ProgramKind& program = kProgram) {
        ui.onModalDialog(res::kMainDialog, [&](plat::WindowHandle window) {
            dlg = window;
            WaitForListener();
            script(window);
            ui.command(window, res::kExitButton);
        });
        plat::CloseEvent(vz::g_app.hShutdownEvent);
        EXPECT_EQ(vz::WinMain(nullptr, program), 0);
        dlg = nullptr;
        vz::CreateSharedObjects();
    }

    // Read User Data: all points, saved to path.
    void ReadAllInto(plat::WindowHandle window, const fs::path& path) {
        ui.onModalDialog(res::kSaveUserDataDialog, [this](plat::WindowHandle d) {
            ui.setText(d, res::kNumberEdit, "200");
            ui.command(d, res::kSaveAsButton);
        });
        ui.expectFileDialog(Utf8(path));
        ui.command(window, res::kReadUserDataButton);
    }

    std::optional<StateFolder> state;
    TempFiles files;
};

TEST_F(SupportLogTest, ARunLogsTheProgramTheDeviceEveryTextShownAndEachOutcomeButNoOtherPath) {
    PlugWithPoints();
    const fs::path chosen = files.path() / "trip.txt";
    RunProgram([&](plat::WindowHandle window) {
        ReadAllInto(window, chosen);
        ui.expectBox(kEraseQuestion, plat::kAnswerCancel);
        ui.command(window, res::kEraseUserDataButton);
    });
    ASSERT_TRUE(fs::exists(chosen));

    const std::vector<fs::path> logs = RunLogs(LogFolder(), "vuzuzod-toolbox");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ReadText(logs[0]);
    const std::vector<std::string> lines = Lines(log);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "vuzuzod-toolbox, Korvante PC software Ver 3.1");
    EXPECT_TRUE(lines[1].starts_with("System: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("Run started: ")) << lines[2];

    // In the order shown, each after its time of day.
    const std::string saved = "Saved 200 user points to " + Utf8(chosen);
    const std::vector<std::string> expected = {
        "Device: " + kDevicePath,
        "Link: KORVANTE is linked",
        "Mode: USER DATA MODE",
        "Job: Read User Data, Device: " + kDevicePath + " (user data mode)",
        "Status: Reading User Data... 100%",
        "Status: Read All User Points...Done",
        "Status: " + saved,
        "Outcome: Read User Data ended, status \"" + saved + "\"",
        "Job: Erase All User Data, Device: " + kDevicePath + " (user data mode)",
        "Box \"Delete User Data\": Delete ALL User Data ?",
        "         All 200 user points will be lost.",
        "Answer: Cancel",
        "Status: Nothing deleted !",
        "Outcome: Erase All User Data ended, status \"Nothing deleted !\"",
        "Run ended",
    };
    std::size_t at = 3;
    for (const std::string& want : expected) {
        auto found = std::find_if(lines.begin() + static_cast<long>(at), lines.end(), [&](const std::string& line) {
            return (line.size() > 9 && line.substr(9) == want) || line == want;
        });
        ASSERT_NE(found, lines.end()) << "missing, or out of order: " << want << "\n" << log;
        at = static_cast<std::size_t>(found - lines.begin()) + 1;
    }
    // Of the many percentages of a transfer the last is written (here: the
    // count's read, then the points'), not those on the way.
    std::vector<std::string> reading;
    for (const std::string& line : lines) {
        if (line.find("Outcome: Read User Data") != line.npos) break;
        if (line.find("Reading User Data...") != line.npos) reading.push_back(line.substr(9));
    }
    EXPECT_EQ(reading, (std::vector<std::string>{"Status: Reading User Data... 100%", "Status: Reading User Data... 100%"}))
        << log;

    // The owner's own choice of file is the one path, beside the device's.
    std::string rest = log;
    for (const std::string& allowed : {Utf8(chosen), kDevicePath}) {
        for (std::size_t p; (p = rest.find(allowed)) != rest.npos;) rest.erase(p, allowed.size());
    }
    for (const fs::path& personal :
         {state->path(), files.path(), fs::temp_directory_path(), fs::current_path(), PathFromUtf8(HomeFolder())}) {
        const std::string text = Utf8(personal);
        if (text.size() > 1) {
            EXPECT_EQ(rest.find(text), rest.npos) << text << " in\n" << log;
        }
    }
}

// A run's log that is complete on disk, though the program was not ended:
// every line is there once shown, not at the end of the run.
TEST_F(SupportLogTest, EachLineIsWrittenWhenShown) {
    PlugWithPoints();
    RunProgram([&](plat::WindowHandle window) {
        ui.expectBox(kEraseQuestion, plat::kAnswerCancel);
        ui.command(window, res::kEraseUserDataButton);
        const std::vector<fs::path> logs = RunLogs(LogFolder(), "vuzuzod-toolbox");
        ASSERT_EQ(logs.size(), 1u);
        const std::string log = ReadText(logs[0]);
        EXPECT_NE(log.find("Outcome: Erase All User Data ended, status \"Nothing deleted !\"\n"), log.npos) << log;
        EXPECT_EQ(log.find("Run ended"), log.npos);
    });
}

// Where a transfer broke off is what support asks first.
TEST_F(SupportLogTest, ATransferThatBreaksOffLeavesItsLastPercentageAndTheBox) {
    PlugWithPoints();
    // Feature reads since the plug: the link's status (0), the gauge's count
    // at link (1), the job's count (2), then the points' replies; 11 of those
    // came (693 of 2000 bytes).
    device->failFeatureReads([](int readIndex) { return readIndex == 14; });
    RunProgram([&](plat::WindowHandle window) {
        ui.expectBox("Error reading CMD_READ reply.");
        ui.command(window, res::kReadUserDataButton);
        ui.chooseSystemMenuItem(window, vz::kCopyDetailsItem);
    });
    ASSERT_TRUE(ui.clipboard());
    std::vector<std::string> tail;
    for (const std::string& line : Lines(*ui.clipboard()))
        if (line.size() > 9 && (line.find("Reading") != line.npos || line.find("Box") != line.npos ||
                                line.find("Outcome") != line.npos))
            tail.push_back(line.substr(9));
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Status: Reading User Data... 100%",
                        "Status: Reading User Data... 34%",
                        "Box \"Error\": Error reading CMD_READ reply.",
                        "Outcome: Read User Data did not complete, status \"Reading User Data... 34%\"",
                    }))
        << *ui.clipboard();
}

// The database job runs on its worker: its end is logged when the dialog takes it in.
TEST_F(SupportLogTest, TheWorkersJobIsLoggedWithItsOutcome) {
    PlugDevice();
    RunProgram([&](plat::WindowHandle window) {
        ui.expectFileDialog(std::nullopt);
        ui.command(window, res::kSystemDataButton);
        ASSERT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 5000));
        ui.chooseSystemMenuItem(window, vz::kCopyDetailsItem);
    });
    ASSERT_TRUE(ui.clipboard());
    const std::string details = *ui.clipboard();
    EXPECT_NE(details.find("Job: System Data, Device: " + kDevicePath + " (user data mode)\n"), std::string::npos)
        << details;
    const std::size_t outcome = details.find("Outcome: System Data did not complete");
    EXPECT_NE(outcome, std::string::npos) << details;
    EXPECT_EQ(details.find("Outcome:", outcome + 1), std::string::npos) << "logged twice:\n" << details;
}

TEST_F(SupportLogTest, TheSixthRunRemovesTheOldestOfItsProgramOnly) {
    PlugDevice();
    // Another program's log and a file of the user's own, in the same folder.
    fs::create_directories(LogFolder());
    const fs::path other = LogFolder() / "vuzuzod-toolbox-sim_2000-01-01_00-00-00.000_1-0.log";
    const fs::path notes = LogFolder() / "notes.txt";
    std::ofstream(other) << "older than any\n";
    std::ofstream(notes) << "mine\n";

    std::vector<fs::path> first;
    for (int run = 1; run <= 6; ++run) {
        RunProgram([](plat::WindowHandle) {});
        const std::vector<fs::path> logs = RunLogs(LogFolder(), "vuzuzod-toolbox");
        ASSERT_EQ(logs.size(), static_cast<std::size_t>(std::min(run, vz::kSupportLogRuns))) << "after run " << run;
        if (run == 5) first = logs;
        if (run == 6) {
            // The oldest went; the four after it stay, and the new one came.
            EXPECT_EQ(std::vector<fs::path>(logs.begin(), logs.end() - 1),
                      std::vector<fs::path>(first.begin() + 1, first.end()));
            EXPECT_NE(ReadText(logs.back()).find("Run ended"), std::string::npos);
        }
    }
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(notes));
}

// Nothing about the log reaches the owner, and the job is done as ever:
// "Copy details" still has it from memory.
TEST_F(SupportLogTest, AFolderThatCannotBeMadeStopsNoJob) {
    const struct {
        const char* name;
        std::string (*stateFolder)(const fs::path& base);
    } cases[] = {
        {"a file where the folder would be",
         [](const fs::path& base) {
             std::ofstream(base / "file") << "x";
             return Utf8(base / "file" / "state");
         }},
        {"a file in place of the log folder",
         [](const fs::path& base) {
             fs::create_directories(base / "s2" / "vuzuzod-toolbox");
             std::ofstream(base / "s2" / "vuzuzod-toolbox" / "logs") << "x";
             return Utf8(base / "s2");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        PlugWithPoints();
        const fs::path chosen = files.path() / (std::string("points ") + std::to_string(&c - cases) + ".txt");
        state->pointAt(c.stateFolder(files.path()));
        RunProgram([&](plat::WindowHandle window) {
            ReadAllInto(window, chosen);
            EXPECT_EQ(ui.text(window, res::kStatusText), "Saved 200 user points to " + Utf8(chosen));
            ui.chooseSystemMenuItem(window, vz::kCopyDetailsItem);
        });
        EXPECT_TRUE(fs::exists(chosen));
        EXPECT_TRUE(ui.boxes().empty());
        ASSERT_TRUE(ui.clipboard());
        EXPECT_NE(ui.clipboard()->find("Outcome: Read User Data ended"), std::string::npos) << *ui.clipboard();
    }
}

#ifndef _WIN32
// The state folder on a real file system that refuses: a read-only one,
// where no folder can be made (root too), and a full one, where the file is
// made but no line goes in.
TEST_F(SupportLogTest, AReadOnlyOrFullFileSystemStopsNoJob) {
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        Restart();
        MountedImage stick(ImageKind::Fat, readOnly);
        if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
        if (!readOnly) {
            fs::create_directories(stick.folder() / "vuzuzod-toolbox" / "logs");
            stick.fill("filler");
        }
        state->pointAt(stick.folder().string());
        PlugWithPoints();
        const fs::path chosen = files.path() / (readOnly ? "read-only.txt" : "full.txt");
        RunProgram([&](plat::WindowHandle window) { ReadAllInto(window, chosen); });
        EXPECT_TRUE(fs::exists(chosen));
        EXPECT_TRUE(ui.boxes().empty());
        for (const fs::path& log : RunLogs(stick.folder() / "vuzuzod-toolbox" / "logs", "vuzuzod-toolbox"))
            EXPECT_EQ(fs::file_size(log), 0u) << "a line went onto a full file system";
    }
}
#endif

TEST_F(SupportLogTest, CopyDetailsPutsTheRunsHeadingAndTheLastJobOnTheClipboard) {
    PlugWithPoints();
    RunProgram([&](plat::WindowHandle window) {
        ASSERT_EQ(ui.systemMenuItems(window).size(), 1u);
        EXPECT_EQ(ui.systemMenuItems(window)[0].text, "Copy &details");

        // Before any job: the run so far.
        ui.chooseSystemMenuItem(window, vz::kCopyDetailsItem);
        ASSERT_TRUE(ui.clipboard());
        EXPECT_TRUE(ui.clipboard()->starts_with("vuzuzod-toolbox, Korvante PC software Ver 3.1\nSystem: "))
            << *ui.clipboard();
        EXPECT_NE(ui.clipboard()->find("Device: " + kDevicePath + " (user data mode)\n"), std::string::npos);
        EXPECT_NE(ui.clipboard()->find("Link: KORVANTE is linked\n"), std::string::npos);

        ReadAllInto(window, files.path() / "first.txt");
        ui.expectBox(kEraseQuestion, plat::kAnswerCancel);
        ui.command(window, res::kEraseUserDataButton);
        ui.chooseSystemMenuItem(window, vz::kCopyDetailsItem);
        const std::string details = *ui.clipboard();
        EXPECT_TRUE(details.starts_with("vuzuzod-toolbox, Korvante PC software Ver 3.1\n")) << details;
        EXPECT_NE(details.find("Job: Erase All User Data"), std::string::npos) << details;
        EXPECT_NE(details.find("Box \"Delete User Data\": Delete ALL User Data ?\n"), std::string::npos);
        EXPECT_NE(details.find("Outcome: Erase All User Data ended, status \"Nothing deleted !\""),
                  std::string::npos);
        // The job before is the log file's, not the details'.
        EXPECT_EQ(details.find("Read User Data"), std::string::npos) << details;
    });
    // The item is the system's command: nothing else happened for it.
    EXPECT_EQ(ui.boxes().size(), 1u);
}

}  // namespace
}  // namespace vztest
