// "Read User Data": the area read from the device, dialog 116's choice and
// the file saved, through the main dialog's button.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

#include "core/app_state.h"
#include "platform/kernel.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"
#include "userpoints/user_point_file.h"

namespace vztest {
namespace {

constexpr const char* kNoUserData = "There is no saved user data in VUZUZOD";
constexpr const char* kReInput =
    "Please re-input the number under total number of user points\nEnter ALL, or a number from 1 to 5.";

auto Key(const plat::LocalTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }

class ReadUserDataTest : public UserPointTest {
protected:
    // Presses "Read User Data" and notes the clock around it.
    void Read() {
        before = plat::GetLocalTime();
        Press(res::kReadUserDataButton);
        after = plat::GetLocalTime();
    }

    // The file must be exactly what the job's clock and these records give:
    // its date and time lines are read back and must lie within the job.
    void ExpectSavedFile(const std::filesystem::path& path, const Records& records) {
        std::string text = ReadFileBytes(path);
        plat::LocalTime saved{};
        unsigned d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
        std::size_t dateLine = text.find(";   Date : ");
        std::size_t timeLine = text.find(";   Time : ");
        ASSERT_NE(dateLine, std::string::npos);
        ASSERT_NE(timeLine, std::string::npos);
        ASSERT_EQ(std::sscanf(text.c_str() + dateLine, ";   Date : %u/%u/%u", &d, &mo, &y), 3);
        ASSERT_EQ(std::sscanf(text.c_str() + timeLine, ";   Time : %u:%u:%u", &h, &mi, &s), 3);
        saved = plat::LocalTime{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo),
                                static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                                static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)};
        EXPECT_LE(Key(before), Key(saved));
        EXPECT_LE(Key(saved), Key(after));

        std::vector<vz::PointRecord> points(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            std::memcpy(points[i].bytes, records[i].data(), vz::kPointRecordSize);
        EXPECT_EQ(text, vz::FormatUserPointFile(points.data(), static_cast<std::uint16_t>(points.size()), saved));
        // And independently of the formatter: the Points line and the records.
        EXPECT_NE(text.find("; Points : " + std::to_string(records.size()) + " \n"), std::string::npos);
        std::string tail = RecordLines(records);
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }

    plat::LocalTime before{}, after{};
};

// An empty area is a normal state of the device: information, not an error.
TEST_F(ReadUserDataTest, EmptyAreaIsReportedWithoutADialog) {
    Seed({});
    ui.expectBox(kNoUserData);
    Read();
    auto boxes = ui.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "INFORMATION");
    EXPECT_EQ(boxes[0].flags, plat::kBoxIconInformation);
    EXPECT_EQ(boxes[0].owner, vz::g_app.hDlg);
    EXPECT_EQ(SaveDialogCount(), 0);
    EXPECT_TRUE(ui.fileDialogs().empty());
    // The count alone was read, with no page command before it.
    auto reports = device->reports();
    ASSERT_EQ(CommandCodes(reports), std::vector<std::uint8_t>{vz::CMD_READ});
    sim::Report header{};
    header[1] = vz::CMD_READ;
    header[2] = static_cast<std::uint8_t>(vz::RegionType::UserPoints);
    header[3] = 0x40;
    header[6] = 2;
    EXPECT_EQ(reports[0], header);
}

TEST_F(ReadUserDataTest, SavesAllRecordsToTheFullPathChosen) {
    Records records = MakeRecords(5);
    Seed(records);
    ui.onModalDialog(res::kSaveUserDataDialog, [&](plat::WindowHandle d) {
        EXPECT_EQ(ui.text(d, res::kTotalPointsText), "Total User Points : 5");
        EXPECT_EQ(ui.text(d, res::kNumberEdit), "ALL");
        EXPECT_EQ(ui.focus(d), res::kNumberEdit);
        ui.command(d, res::kSaveAsButton);
    });
    // A folder other than the current one, and a name typed without extension.
    std::filesystem::create_directories(temp / "chosen");
    ui.expectFileDialog((temp / "chosen" / "vz_saved_points").string());
    Read();

    ASSERT_EQ(SaveDialogCount(), 1);
    EXPECT_EQ(ui.dialogs().back().owner, dlg);
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    const auto fd = ui.fileDialogs()[0];
    EXPECT_TRUE(fd.save);
    EXPECT_EQ(fd.filter, (std::vector<std::string>{"User Point File (*.txt)", "*.txt", "GPX (*.gpx)", "*.gpx", "KML (*.kml)", "*.kml", "KMZ (*.kmz)", "*.kmz",
                                        "GeoJSON (*.geojson)", "*.geojson", "CSV (*.csv)", "*.csv",
                                        "POI CSV (*.csv)", "*.csv", "OV2 (*.ov2)", "*.ov2"}));
    EXPECT_EQ(fd.defaultExtension, "txt");
    EXPECT_EQ(fd.owner, dlg);
    EXPECT_EQ(fd.initialPath, "");

    ExpectSavedFile(temp / "chosen" / "vz_saved_points.txt", records);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "vz_saved_points.txt"));
    // Once the file is saved, the status line says how many went where.
    auto status = ui.textHistory(dlg, res::kStatusText);
    EXPECT_NE(std::find(status.begin(), status.end(), "Read All User Points...Done"), status.end());
    EXPECT_EQ(status.back(), "Saved 5 user points to " + (temp / "chosen" / "vz_saved_points.txt").string());
    // The count, then the records in one read; nothing written.
    auto reports = device->reports();
    ASSERT_EQ(CommandCodes(reports), (std::vector<std::uint8_t>{vz::CMD_READ, vz::CMD_READ}));
    EXPECT_EQ(reports[1][3], 0x40);
    EXPECT_EQ(reports[1][4], 0x02);  // offset 2
    EXPECT_EQ(reports[1][6], 50);    // 5 x 10 bytes
    // The fill gauge of the area: 5 of 819 is under 1%, cut to 0.
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "5 of 819 user points");
    EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), 0);
}

// The entry decides how many of the last records are saved.
TEST_F(ReadUserDataTest, EntryChoosesTheLastRecords) {
    struct Case {
        const char* entry;
        int saved;  // the last this many of 5
    };
    const Case cases[] = {
        {"ALL", 5}, {"all", 5}, {"2", 2}, {"5", 5}, {"1", 1}, {" 2 ", 2}, {"003", 3}, {"0004", 4},
    };
    Records records = MakeRecords(5);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("entry \"") + c.entry + "\"");
        Restart();
        Seed(records);
        AnswerSaveDialog(c.entry);
        auto path = temp / ("points" + std::to_string(n++) + ".txt");
        ui.expectFileDialog(path.string());
        Read();
        EXPECT_EQ(vz::g_app.wChosenPoints, c.saved);
        ExpectSavedFile(path, Records(records.end() - c.saved, records.end()));
    }
}

TEST_F(ReadUserDataTest, NothingIsSavedWithoutAChoice) {
    struct Case {
        const char* name;
        std::function<void(scripted::Ui&, plat::WindowHandle)> answer;
    };
    const Case cases[] = {
        {"Cancel", [](scripted::Ui& u, plat::WindowHandle d) { u.command(d, res::kCancelButton); }},
        {"close box", [](scripted::Ui& u, plat::WindowHandle d) {
             u.send(d, plat::kMsgSysCommand, plat::kSysCommandClose); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Seed(MakeRecords(5));
        ui.onModalDialog(res::kSaveUserDataDialog, [&](plat::WindowHandle d) { c.answer(ui, d); });
        Read();
        EXPECT_EQ(SaveDialogCount(), 1);
        EXPECT_TRUE(ui.fileDialogs().empty());  // an unexpected one would also fail the test
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }
}

// An entry that is no count of points is never taken for "all" nor for
// "none": it is asked for again, with the range allowed.
TEST_F(ReadUserDataTest, EntryThatIsNoCountAsksAgain) {
    Records records = MakeRecords(5);
    const char* entries[] = {"", "abc", "+2", "-1", "-3", "2x", "0", "00", "7", "99999999999999999999", "AL"};
    // Each refused, then Cancel: nothing saved.
    for (const char* entry : entries) {
        SCOPED_TRACE(std::string("entry \"") + entry + "\"");
        Restart();
        Seed(records);
        ui.onModalDialog(res::kSaveUserDataDialog, [&](plat::WindowHandle d) {
            ui.expectBox(kReInput);
            ui.setText(d, res::kNumberEdit, entry);
            ui.command(d, res::kSaveAsButton);
            EXPECT_FALSE(ui.ended(d));
            ui.command(d, res::kCancelButton);
        });
        Read();
        ExpectErrorBoxes(1);
        EXPECT_EQ(vz::g_app.wChosenPoints, 0);
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    }

    // Refused twice (one number too large for any count), then a fitting entry.
    Restart();
    Seed(records);
    ui.onModalDialog(res::kSaveUserDataDialog, [&](plat::WindowHandle d) {
        for (const char* entry : {"6", "99999999999999999999"}) {
            ui.expectBox(kReInput);
            ui.setText(d, res::kNumberEdit, entry);
            ui.command(d, res::kSaveAsButton);
            EXPECT_FALSE(ui.ended(d)) << entry;
        }
        ui.setText(d, res::kNumberEdit, "3");
        ui.command(d, res::kSaveAsButton);
    });
    ui.expectFileDialog((temp / "three.txt").string());
    Read();
    ExpectSavedFile(temp / "three.txt", Records(records.end() - 3, records.end()));
}

TEST_F(ReadUserDataTest, CancelInTheSaveDialogSavesNothing) {
    Seed(MakeRecords(3));
    AnswerSaveDialog("ALL");
    ui.expectFileDialog(std::nullopt);
    Read();
    EXPECT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ReadUserDataTest, FullAreaIsSavedWhole) {
    Records records = MakeRecords(819);
    Seed(records);
    ASSERT_EQ(device->userArea()[0], 0x03);
    ASSERT_EQ(device->userArea()[1], 0x33);
    AnswerSaveDialog("ALL");
    ui.expectFileDialog((temp / "all.txt").string());
    Read();
    EXPECT_EQ(vz::g_app.wTotalPoints, 819);
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "819 of 819 user points");
    EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), 100);
    std::string text = ReadFileBytes(temp / "all.txt");
    std::size_t headerEnd = text.find(";========================\n", 1) + 26;
    EXPECT_EQ(text.size() - headerEnd, 17199u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 819);
    ExpectSavedFile(temp / "all.txt", records);
    EXPECT_EQ(device->reports()[1][5], 0x1F);  // 8,190 bytes of records
    EXPECT_EQ(device->reports()[1][6], 0xFE);
}

TEST_F(ReadUserDataTest, ExistingFileIsLeftAsItWasAndTheUserTold) {
    const std::string old = "the user's own notes\r\n";
    WriteFileBytes(temp / "notes.txt", old);
    Seed(MakeRecords(2));
    AnswerSaveDialog("ALL");
    std::string path = (temp / "notes.txt").string();
    ui.expectFileDialog(path);
    ui.expectBox("The file " + path + " exists already. Nothing was saved.");
    Read();
    ExpectErrorBoxes(1);
    EXPECT_EQ(ReadFileBytes(temp / "notes.txt"), old);
}

// The owner chose a file that is there and said yes to replacing it: the
// new points take its place whole, and nothing else is left beside it.
TEST_F(ReadUserDataTest, ConfirmedReplaceSavesOverTheOldFile) {
    WriteFileBytes(temp / "points.txt", "the old points\r\n");
    const Records records = MakeRecords(3);
    Seed(records);
    AnswerSaveDialog("ALL");
    const std::string path = (temp / "points.txt").string();
    ui.expectReplacingFileDialog(path);
    Read();
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Saved 3 user points to " + path);
    ExpectSavedFile(temp / "points.txt", records);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"points.txt"});
}

TEST_F(ReadUserDataTest, FileThatCannotBeCreatedIsReported) {
    Seed(MakeRecords(2));
    AnswerSaveDialog("ALL");
    const std::string path = (temp / "no such folder" / "points.txt").string();
    ui.expectFileDialog(path);
    // The system's words after ours: which file, and why (a missing folder).
#ifdef _WIN32
    const std::uint32_t missingFolder = 3;
#else
    const std::uint32_t missingFolder = ENOENT;
#endif
    char reason[200];
    plat::DescribeFileError(missingFolder, reason, sizeof reason);
    ASSERT_GT(std::strlen(reason), 3u);
    ui.expectBox("Error creating file.\n" + path + ": " + reason);
    Read();
    ExpectErrorBoxes(1);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(ReadUserDataTest, FailedReadEndsTheJobBeforeAnyDialog) {
    Seed(MakeRecords(5));
    // The count comes in one reply; the records' reply fails.
    device->failFeatureReads([](int index) { return index == 1; });
    ui.expectBox("Error reading CMD_READ reply.");
    Read();
    EXPECT_EQ(SaveDialogCount(), 0);
    EXPECT_TRUE(ui.fileDialogs().empty());
}

#ifndef _WIN32
// A disk that fills up half-way, or a folder that takes no files: the save
// fails with the path and the system's reason, and leaves no part of the
// file (a cut last line would read back as a wrong record) nor anything else.
TEST_F(ReadUserDataTest, SaveThatCannotBeCompletedLeavesNoFile) {
    const std::filesystem::path full = temp / "full";
    std::filesystem::create_directories(full);
    // 16 KB hold the header but not 819 points (about 17 KB).
    ASSERT_EQ(std::system(("mount -t tmpfs -o size=16k tmpfs '" + full.string() + "'").c_str()), 0)
        << "the test command runs as root; mounting a small tmpfs needs it";
    const std::filesystem::path readOnly = temp / "read-only";
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const struct {
        std::filesystem::path path;
        const char* what;
        int error;
    } cases[] = {
        {full / "points.txt", "Error writing file.", ENOSPC},
        // root writes anywhere: the read-only folder counts only for others.
        {readOnly / "points.txt", geteuid() == 0 ? nullptr : "Error creating file.", EACCES},
    };
    for (const auto& c : cases) {
        if (!c.what) continue;
        SCOPED_TRACE(c.path.string());
        Restart();
        Seed(MakeRecords(819));
        AnswerSaveDialog("ALL");
        ui.expectFileDialog(c.path.string());
        char reason[200];
        plat::DescribeFileError(static_cast<std::uint32_t>(c.error), reason, sizeof reason);
        ui.expectBox(std::string(c.what) + "\n" + c.path.string() + ": " + reason);
        Read();
        ExpectErrorBoxes(1);
        EXPECT_TRUE(std::filesystem::is_empty(c.path.parent_path())) << "a part of the file was left";
    }
    std::system(("umount '" + full.string() + "'").c_str());
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}
#endif

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

constexpr const char* kReadStopped = "Reading User Data was stopped. Nothing was saved.";

// A stop asked for while the records come in, or while the user picks where
// to save them, saves no file and says so; nothing more is asked of the device.
TEST_F(ReadUserDataTest, StopRequestSavesNoFile) {
    const std::filesystem::path file = temp / "points.txt";
    // The count is feature read 0; the 48 of the records follow.
    for (int stopAt : {1, 20, 47}) {
        SCOPED_TRACE(stopAt);
        Restart();
        Seed(MakeRecords(300));
        device->failFeatureReads([stopAt](int read) {
            if (read == stopAt) vz::g_app.bStopJob = true;
            return false;
        });
        ui.expectBox(kReadStopped);
        Read();
        EXPECT_EQ(device->featureReadCount(), stopAt + 1);
        EXPECT_EQ(SaveDialogCount(), 0);
        EXPECT_EQ(ui.text(dlg, res::kStatusText), "Reading stopped !");
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(ui.pendingExpectations().empty());
    }
    // The last moment: the save dialog.
    Restart();
    Seed(MakeRecords(3));
    AnswerSaveDialog("ALL");
    ui.onFileDialog([](const scripted::Ui::FileDialog&) { vz::g_app.bStopJob = true; });
    ui.expectFileDialog(file.string());
    ui.expectBox(kReadStopped);
    Read();
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vztest
