// Sending the seven sectors: the reports and captions, sectors that fail,
// and the program closing while the sectors are being sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/app_state.h"
#include "platform/kernel.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/database/database_job_fixture.h"

namespace vztest {
namespace {

using Codes = std::vector<std::uint8_t>;

const std::vector<std::string> kAllCaptions = {"SECTOR 1/7", "SECTOR 2/7", "SECTOR 3/7", "SECTOR 4/7",
                                               "SECTOR 5/7", "SECTOR 6/7", "SECTOR 7/7", "ALL DONE !!"};

Codes SectorCodes() {
    Codes codes{vz::CMD_SET_PAGE, vz::CMD_WRITE};
    codes.insert(codes.end(), 521, 0);
    codes.push_back(vz::CMD_GET_STATUS);
    return codes;
}

std::vector<int> PagesSelected(const std::vector<sim::Report>& reports) {
    std::vector<int> pages;
    for (const sim::Report& r : reports)
        if (r[1] == vz::CMD_SET_PAGE) pages.push_back(r[2]);
    return pages;
}

class DownloadTest : public DatabaseJobTest {
protected:
    static bool LockIsFree() {
        std::atomic<bool> entered{false};
        std::thread taker([&] {
            plat::EnterLock(vz::g_app.deviceLock);
            plat::LeaveLock(vz::g_app.deviceLock);
            entered = true;
        });
        bool free = WaitUntil([&] { return entered.load(); }, 5000);
        if (free)
            taker.join();
        else
            taker.detach();
        return free;
    }
};

TEST_F(DownloadTest, SevenSectorsGoToPagesOneToSevenUnderTheirCaptions) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(DataFile("worked.MDB"));

    Codes expected;
    for (int k = 1; k <= 7; ++k) {
        Codes sector = SectorCodes();
        expected.insert(expected.end(), sector.begin(), sector.end());
    }
    auto reports = device->reports();
    EXPECT_EQ(CommandCodes(reports), expected);
    EXPECT_EQ(PagesSelected(reports), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    for (const sim::Report& r : reports) {
        if (r[1] != vz::CMD_WRITE) continue;
        // The paged window at 0x8000, 32768 bytes.
        EXPECT_EQ(Bytes(r.begin() + 2, r.begin() + 7), (Bytes{0x00, 0x80, 0x00, 0x80, 0x00}));
    }
    EXPECT_EQ(ui.textHistory(dlg, res::kSectorText), kAllCaptions);
    auto status = ui.textHistory(dlg, res::kStatusText);
    EXPECT_NE(std::find(status.begin(), status.end(), "Downloading System Data... 100%"), status.end());
    // Each sector ends in its own word; the job's "Finished !", which the
    // remark tells the owner to wait for, comes once, after the last check.
    std::vector<std::string> words;
    for (const std::string& text : status)
        if (!text.starts_with("Downloading System Data... ")) words.push_back(text);
    EXPECT_EQ(words, (std::vector<std::string>{"Sector 1 of 7 sent", "Sector 2 of 7 sent", "Sector 3 of 7 sent",
                                               "Sector 4 of 7 sent", "Sector 5 of 7 sent", "Sector 6 of 7 sent",
                                               "Sector 7 of 7 sent", "Finished !                     "}));
    ASSERT_EQ(ui.boxes().size(), 3u);  // no checksum complaint
    // The job's last word says what to do next, and the link keeps saying it.
    ExpectBox(2, kReplugText, "Upgrade System Data", plat::kBoxOk | plat::kBoxIconInformation, dlg);
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "Unplug the VUZUZOD and plug it in again");
    EXPECT_EQ(ui.text(dlg, res::kVersionText), VersionText("31/12/2008 - 23:59:59"));
}

// The percentages of the "Downloading System Data..." captions, in order.
std::vector<int> CaptionPercentages(const std::vector<std::string>& status) {
    std::vector<int> percentages;
    const std::string prefix = "Downloading System Data... ";
    for (const std::string& text : status)
        if (text.starts_with(prefix)) percentages.push_back(std::stoi(text.substr(prefix.size())));
    return percentages;
}

// The seven sectors are one job to the owner: the bar and the caption rise
// once, from 0 to 100, while the sector caption tells which is being sent;
// the switch to upgrade mode says what is waited for.
TEST_F(DownloadTest, TheProgressRisesOnceFromZeroToHundredOverTheSevenSectors) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(DataFile("worked.MDB"));
    const std::vector<int> bar = ui.progressHistory(dlg, res::kProgressBar);
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.front(), 0);
    EXPECT_EQ(bar.back(), 100);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_EQ(std::count(bar.begin(), bar.end(), 100), 1);
    EXPECT_GT(std::count_if(bar.begin(), bar.end(), [](int p) { return p > 0 && p < 100; }), 90);

    const std::vector<std::string> status = ui.textHistory(dlg, res::kStatusText);
    const std::vector<int> captions = CaptionPercentages(status);
    ASSERT_EQ(captions.size(), 7u * 521u);
    EXPECT_EQ(captions.front(), 0);
    EXPECT_EQ(captions.back(), 100);
    EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end()));
    EXPECT_EQ(std::count(captions.begin(), captions.end(), 100), 1);
    // Sector 4 of 7 starts past the middle's first half: 3 x 32768 of 7 x 32768 bytes sent.
    EXPECT_EQ(captions[3 * 521], 42);
    EXPECT_EQ(ui.textHistory(dlg, res::kSectorText), kAllCaptions);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), vz::kModeSwitchText);
}

TEST_F(DownloadTest, DeviceInUserDataModeIsSwitchedFirst) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(DataFile("worked.MDB"));
    Codes codes = CommandCodes(device->reports());
    ASSERT_EQ(codes.size(), 2 + 7 * kReportsPerSector);
    EXPECT_EQ(Codes(codes.begin(), codes.begin() + 3), (Codes{vz::CMD_SETMODE, vz::CMD_GET_STATUS, vz::CMD_SET_PAGE}));
    EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUpgrade);
    EXPECT_EQ(device->pageBytes(1)[7], 1);
}

// Cancelling, a refused file or a declined version must not leave the device
// in upgrade mode, where every user point job is refused until a re-plug.
TEST_F(DownloadTest, DeviceStaysInUserDataModeUntilTheFileIsConfirmed) {
    const struct {
        const char* what;
        std::function<std::optional<std::string>()> pick;
        std::vector<std::string> boxes;
        int versionAnswer;
    } cases[] = {
        {"cancelled file dialog", [] { return std::nullopt; }, {}, plat::kAnswerOk},
        {"unknown extension", [this] { return WriteFile("points.dat", kTextHeader); }, {kUnknownFormText},
         plat::kAnswerOk},
        {"declined version", [] { return DataFile("worked.MDB"); }, {kRemarkText, VersionText("31/12/2008 - 23:59:59")},
         plat::kAnswerCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUserData);
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            ui.expectBox(c.boxes[i], i + 1 == c.boxes.size() ? c.versionAnswer : plat::kAnswerOk);
        RunJob(c.pick());
        EXPECT_TRUE(device->reports().empty());
        EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData);
        EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::UserData);
        EXPECT_TRUE(ui.enabled(dlg, res::kReadUserDataButton));
    }
}

TEST_F(DownloadTest, FailedModeSwitchSendsNoSector) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    device->setWritePolicy(
        [](int, const std::uint8_t*) { return sim::WriteBehaviour{sim::WriteBehaviour::FailAtOnce}; });
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
    ui.expectBox("Error sending CMD_SETMODE command.");
    RunJob(DataFile("worked.MDB"));
    EXPECT_TRUE(CommandsSent().empty());  // the one report tried never reached the device
    EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData);
    EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
    EXPECT_TRUE(ui.enabled(dlg, res::kSystemDataButton));
}

// The download holds the transfer lock and waits for the dialog thread; a
// user point job there would wait for the lock for ever. Its buttons are
// disabled meanwhile; a command that comes all the same (another program
// may send one) is refused.
TEST_F(DownloadTest, UserPointJobsAreRefusedWhileTheDownloadRuns) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    // The download holds at its 30th report, the transfer lock taken, until the buttons were tried.
    std::atomic<bool> holding{false}, tried{false};
    device->setWritePolicy([&](int attempt, const std::uint8_t*) {
        if (attempt == 30) {
            holding = true;
            WaitUntil([&] { return tried.load(); }, 10000);
        }
        return sim::WriteBehaviour{};
    });
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
    ui.expectFileDialog(WriteGeneratedTextFile("db.txt", 10));
    ASSERT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    const std::string refusal =
        "The System Data download is still running.\nPlease wait until it has ended before reading, writing or "
        "erasing user points.";
    for (int button : {res::kReadUserDataButton, res::kWriteUserDataButton, res::kEraseUserDataButton}) {
        SCOPED_TRACE(button);
        EXPECT_FALSE(ui.enabled(dlg, button));
        ui.expectBox(refusal);
        EXPECT_EQ(ui.command(dlg, button), 0);
    }
    ui.expectBox(kReplugText);
    tried = true;
    WaitForJob();
    for (std::uint8_t code : CommandsSent()) EXPECT_NE(code, vz::CMD_READ);
    EXPECT_EQ(device->pageBytes(1)[7], 10);  // the download went through
    EXPECT_TRUE(ui.pendingExpectations().empty());
}

struct SectorFailureCase {
    const char* what;
    const char* error;
    // Sets up the fault on the device.
    std::function<void(sim::Vuzuzod& device, int& headers)> arrange;
    int failedPage;
};

// A sector that cannot be sent means the device is gone or deaf: the
// download stops there, with one word of which sector and what now, and
// never ends in "ALL DONE !!".
TEST_F(DownloadTest, FailedSectorStopsTheDownload) {
    auto failWhen = [](std::function<bool(const std::uint8_t*, int)> fails) {
        return [fails](sim::Vuzuzod& target, int& headers) {
            target.setWritePolicy([fails, &headers](int, const std::uint8_t* r) {
                bool fail = fails(r, headers);
                if (r[1] == vz::CMD_WRITE) ++headers;
                return sim::WriteBehaviour{fail ? sim::WriteBehaviour::FailAtOnce : sim::WriteBehaviour::AtOnce};
            });
        };
    };
    const SectorFailureCase cases[] = {
        {"CMD_SET_PAGE for page 3", "Error sending CMD_SET_PAGE command.",
         failWhen([](const std::uint8_t* r, int) { return r[1] == vz::CMD_SET_PAGE && r[2] == 3; }), 3},
        {"CMD_WRITE for page 5", "Error sending CMD_WRITE command.",
         failWhen([](const std::uint8_t* r, int headers) { return r[1] == vz::CMD_WRITE && headers == 4; }), 5},
        {"unplugged at report 600", "Error writing data.",
         [](sim::Vuzuzod& target, int&) { target.unplugAtReport(600); }, 2},
    };
    for (const SectorFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        std::string path = WriteGeneratedTextFile("full.txt", kMaxRecords);
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        int headers = 0;
        c.arrange(*device, headers);
        ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
        ui.expectBox(c.error);
        const std::string stopped = "The System Data download stopped at sector " + std::to_string(c.failedPage) +
                                    " of 7.\nThe VUZUZOD needs the whole download again: re-plug it and press "
                                    "System Data.";
        ui.expectBox(stopped);
        RunJob(path);
        ExpectBox(2, c.error, "Error", plat::kBoxIconExclamation, dlg);
        ExpectBox(3, stopped, "Error", plat::kBoxIconExclamation, dlg);
        EXPECT_EQ(ui.boxes().size(), 4u);
        for (int k = 1; k <= 7; ++k) {
            SCOPED_TRACE(testing::Message() << "page " << k);
            Bytes page = device->pageBytes(k);
            if (k < c.failedPage) {
                EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{0x23, 0x3F, 0x7E, 0xFB, 0, page[5], 0x0C, 0xCC}));
                EXPECT_NE(page[kSectorBytes - 1], 0);  // written to its last byte
            } else if (k > c.failedPage) {
                EXPECT_EQ(page, Bytes(kSectorBytes, 0));
            }
        }
        auto captions = ui.textHistory(dlg, res::kSectorText);
        EXPECT_EQ(captions, std::vector<std::string>(kAllCaptions.begin(), kAllCaptions.begin() + c.failedPage));
        for (const std::string& text : ui.textHistory(dlg, res::kStatusText))
            EXPECT_EQ(text.find("Finished"), std::string::npos) << text;
        device->setWritePolicy(nullptr);  // it refers to this case's locals
    }
}

struct ClosingCase {
    const char* what;
    std::uint32_t message;
    std::uintptr_t wParam;
};

// The program closes while sector 2 is on its way: the job stops between
// two reports, sends nothing more and the dialog ends at once.
TEST_F(DownloadTest, ClosingTheProgramStopsTheSending) {
    constexpr int kStopAt = 600;  // a data report of sector 2
    const ClosingCase cases[] = {
        {"EXIT", plat::kMsgCommand, static_cast<std::uintptr_t>(res::kExitButton)},
        {"close command", plat::kMsgSysCommand, plat::kSysCommandClose},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::string path = WriteGeneratedTextFile("full.txt", kMaxRecords);
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::atomic<int> startedAfterStop{0};
        device->setWritePolicy([&](int attempt, const std::uint8_t*) {
            if (vz::g_app.bStopJob) ++startedAfterStop;
            if (attempt == kStopAt) {
                // The user closes the program; this report is still on its way
                // when the dialog asks the job to stop.
                plat::PostDialogMessage(vz::g_app.hDlg, c.message, c.wParam, 0);
                WaitUntil([] { return vz::g_app.bStopJob.load(); });
            }
            return sim::WriteBehaviour{};
        });
        ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
        ui.expectBox(kStopQuestion, plat::kAnswerOk);
        ui.expectBox(kStoppedText);
        ui.expectFileDialog(path);
        ASSERT_EQ(ui.command(dlg, res::kSystemDataButton), 1);
        ASSERT_TRUE(ui.pumpUntil([&] { return ui.ended(dlg); }, 10000));

        EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
        EXPECT_EQ(startedAfterStop, 0);
        auto reports = device->reports();
        EXPECT_EQ(reports.size(), static_cast<std::size_t>(kStopAt + 1));
        EXPECT_EQ(PagesSelected(reports), (std::vector<int>{1, 2}));
        EXPECT_EQ(ui.textHistory(dlg, res::kSectorText), (std::vector<std::string>{"SECTOR 1/7", "SECTOR 2/7"}));
        ASSERT_EQ(ui.boxes().size(), 4u);
        ExpectBox(2, kStopQuestion, "Exit", 0x131, dlg);  // Cancel, going on, is the default
        ExpectBox(3, kStoppedText, "Error", plat::kBoxIconExclamation, dlg);
        EXPECT_TRUE(LockIsFree());
        EXPECT_EQ(bus.openHandleCount(), 0);
        EXPECT_FALSE(IsFileOpen(path));
        device->setWritePolicy(nullptr);
    }
}

// Going on is the answer that costs nothing: the download completes and the
// program stays.
TEST_F(DownloadTest, ExitDeclinedDuringTheDownloadGoesOn) {
    std::string path = WriteGeneratedTextFile("full.txt", 4000);
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    // The download holds at report 600 until the question is on screen.
    std::atomic<bool> asked{false};
    ui.onBox([&](const scripted::Ui::Box& box) {
        if (box.text == kStopQuestion) asked = true;
    });
    device->setWritePolicy([&](int attempt, const std::uint8_t*) {
        if (attempt == 600) {
            plat::PostDialogMessage(vz::g_app.hDlg, plat::kMsgCommand, static_cast<std::uintptr_t>(res::kExitButton), 0);
            WaitUntil([&] { return asked.load(); });
        }
        return sim::WriteBehaviour{};
    });
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
    ui.expectBox(kStopQuestion, plat::kAnswerCancel);
    ui.expectBox(kReplugText);
    RunJob(path);
    EXPECT_FALSE(ui.ended(dlg));
    EXPECT_EQ(ui.text(dlg, res::kSectorText), "ALL DONE !!");
    Bytes sector2 = device->pageBytes(2);
    EXPECT_EQ(sector2[6] << 8 | sector2[7], 4000 - 3276);  // the second sector holds the rest
    EXPECT_EQ(ui.boxes().size(), 4u);
    device->setWritePolicy(nullptr);
    ui.onBox(nullptr);
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

// A stop asked for without EXIT (a signal, the session ending) stops the
// worker between two reports; it says itself where the download stopped and
// that the device needs it whole again, and sends nothing more.
TEST_F(DownloadTest, StopRequestEndsTheDownloadAndTheWorkerSaysSo) {
    constexpr int kStopAt = 600;  // a data report of sector 2
    const std::string path = WriteGeneratedTextFile("full.txt", kMaxRecords);
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    device->setWritePolicy([](int attempt, const std::uint8_t*) {
        if (attempt == kStopAt) vz::g_app.bStopJob = true;
        return sim::WriteBehaviour{};
    });
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
    ui.expectBox(kStoppedText);
    RunJob(path);
    EXPECT_EQ(device->reports().size(), static_cast<std::size_t>(kStopAt + 1));
    EXPECT_EQ(ui.textHistory(dlg, res::kSectorText), (std::vector<std::string>{"SECTOR 1/7", "SECTOR 2/7"}));
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Stopped at sector 2 of 7 !");
    ASSERT_EQ(ui.boxes().size(), 3u);
    ExpectBox(2, kStoppedText, "Error", plat::kBoxIconExclamation, dlg);
    // The buttons come back for the next job, which starts without the old request.
    EXPECT_TRUE(ui.enabled(dlg, res::kSystemDataButton));
}

// Stopped before the device left user data mode, the job sent nothing and says so.
TEST_F(DownloadTest, StopRequestBeforeTheDownloadSendsNothing) {
    const std::string path = WriteGeneratedTextFile("few.txt", 10);
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ui.onBox([](const scripted::Ui::Box& box) {
        if (box.title == "Upgrade System Data") vz::g_app.bStopJob = true;
    });
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59");
    ui.expectBox("The System Data download was stopped before it began.\nNothing was sent.");
    RunJob(path);
    EXPECT_TRUE(NothingWritten());
    EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData);
}

}  // namespace
}  // namespace vztest
