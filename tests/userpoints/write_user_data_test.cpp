// "Write User Data": a user point file appended to the area, through the
// main dialog's button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/app_state.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

constexpr const char* kTooMany = "Don't exceed the maximum number of User Points";

// The refusal with its numbers; with the offer of the first points that fit when there is room.
std::string TooManyText(const std::string& inFile, int existing) {
    const int room = 819 - existing;
    std::string text = std::string(kTooMany) + "\nThe file has " + inFile + " user points; the VUZUZOD holds " +
                       std::to_string(existing) + " of 819 and has room for " + std::to_string(room) +
                       " more.\nNothing was written.";
    if (room > 0)
        text += "\n\nWrite the first " + std::to_string(room) + " points of the file instead? Cancel writes nothing.";
    return text;
}
constexpr const char* kHeader =
    ";========================\n"
    "; Korvante VUZUZOD \n"
    ";   Date : 8/12/2026 \n"
    ";   Time : 7:5:9 \n"
    "; Points : 3 \n"
    ";========================\n";

class WriteUserDataTest : public UserPointTest {
protected:
    // Writes text to a file in the temporary folder and has the user pick it.
    std::string PickFile(const std::string& text, const std::string& name = "points.txt") {
        std::string path = (temp / name).string();
        WriteFileBytes(path, text);
        ui.expectFileDialog(path);
        return path;
    }
    void Write() { Press(res::kWriteUserDataButton); }

    // The device address and length of each CMD_WRITE header, in order.
    std::vector<std::pair<int, int>> Writes() const {
        std::vector<std::pair<int, int>> writes;
        for (const sim::Report& r : device->reports())
            if (r[1] == vz::CMD_WRITE) writes.emplace_back(r[3] * 256 + r[4], r[5] * 256 + r[6]);
        return writes;
    }
    bool Wrote() const { return !Writes().empty(); }
};

TEST_F(WriteUserDataTest, AppendsTheRecordsOfAFileToAnEmptyArea) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        Restart();
        Records file = MakeRecords(3, 100);
        PickFile(kHeader + RecordLines(file, lineEnd));
        Write();

        EXPECT_EQ(StoredRecords(), file);
        // The records after the count, then the count alone, each under page 128 with its readback.
        EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x4002, 30}, {0x4000, 2}}));
        auto reports = device->reports();
        // Then both read back and compared.
        EXPECT_EQ(CommandCodes(reports),
                  (std::vector<std::uint8_t>{vz::CMD_READ, vz::CMD_SET_PAGE, vz::CMD_WRITE, 0, vz::CMD_GET_STATUS,
                                             vz::CMD_SET_PAGE, vz::CMD_WRITE, 0, vz::CMD_GET_STATUS, vz::CMD_READ,
                                             vz::CMD_READ}));
        // Two blocks and a read-back: "Finished !" once, at the very end.
        const auto words = ui.textHistory(dlg, res::kStatusText);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back(), "Finished ! Wrote 3 user points and read them back; the VUZUZOD holds 3 of 819.");
        EXPECT_EQ(std::count_if(words.begin(), words.end(),
                                [](const std::string& text) { return text.find("Finished") != std::string::npos; }),
                  1);
        EXPECT_EQ(reports[1][2], 128);
        EXPECT_EQ(reports[5][2], 128);
        EXPECT_EQ(reports[2][2], static_cast<std::uint8_t>(vz::RegionType::UserPoints));

        ASSERT_EQ(ui.fileDialogs().size(), 1u);
        const auto fd = ui.fileDialogs()[0];
        EXPECT_FALSE(fd.save);
        // Every file the job reads first, then each type, then any file.
        EXPECT_EQ(fd.filter,
                  (std::vector<std::string>{"All point files (*.txt;*.gpx;*.kml;*.kmz;*.geojson;*.json;*.csv;*.ov2)",
                                            "*.txt;*.gpx;*.kml;*.kmz;*.geojson;*.json;*.csv;*.ov2", "User Point File (*.txt)",
                                            "*.txt", "GPX (*.gpx)", "*.gpx", "KML (*.kml)", "*.kml", "KMZ (*.kmz)", "*.kmz",
                                            "GeoJSON (*.geojson;*.json)", "*.geojson;*.json", "CSV (*.csv)", "*.csv",
                                            "OV2 (*.ov2)", "*.ov2", "All files (*.*)", "*.*"}));
        EXPECT_EQ(fd.defaultExtension, "");
        EXPECT_EQ(fd.owner, dlg);
        EXPECT_EQ(fd.initialPath, "");
        EXPECT_GE(ui.repaintCount(dlg), 1);
        auto status = ui.textHistory(dlg, res::kStatusText);
        EXPECT_NE(std::find(status.begin(), status.end(), "Downloading User Data... 100%"), status.end());
        EXPECT_TRUE(ui.boxes().empty());
    }
}

TEST_F(WriteUserDataTest, ReadsEveryLineByTheLineRule) {
    Records want = MakeRecords(4, 7);
    std::string r0 = RecordLine(want[0]), r1 = RecordLine(want[1]), r2 = RecordLine(want[2]),
                r3 = RecordLine(want[3]);
    std::string lower = r1;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string text = std::string(kHeader) +
                       "\n"
                       "a line of text\n" +
                       r0 + "\n" +
                       lower + "\r\n" +
                       "  " + r2.substr(0, 8) + " " + r2.substr(8, 8) + " " + r2.substr(16, 2) + " " +
                       r2.substr(18) + "\n" +
                       r3 + "99\n" +          // 22 digits: the first 20
                       r0.substr(0, 18) + "\n" // 18 digits: nothing
                       "; Points : 4 \n";
    PickFile(text);
    Write();
    EXPECT_EQ(StoredRecords(), want);
}

TEST_F(WriteUserDataTest, ALongLineIsReadInPiecesOf998) {
    // The piece after the first 998 characters is a line of its own.
    Record record = MakeRecord(42);
    PickFile(std::string(998, ';') + RecordLine(record) + "\n");
    Write();
    EXPECT_EQ(StoredRecords(), Records{record});
}

TEST_F(WriteUserDataTest, AppendsAfterTheExistingRecordsUpToTheCapacity) {
    struct Case {
        int existing, added;
        bool accepted;
    };
    const Case cases[] = {{290, 1, true}, {810, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.existing) + " + " + std::to_string(c.added));
        Restart();
        Records existing = MakeRecords(c.existing);
        Records added = MakeRecords(c.added, 2000);
        Seed(existing);
        auto before = device->userArea();
        PickFile(kHeader + RecordLines(added));
        Write();
        if (c.accepted) {
            Records all = existing;
            all.insert(all.end(), added.begin(), added.end());
            EXPECT_EQ(StoredRecords(), all);
            int total = c.existing + c.added;
            // Only the added records, after the others; then the count.
            EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x4002 + c.existing * 10, c.added * 10}, {0x4000, 2}}));
            auto area = device->userArea();
            EXPECT_EQ(area[0], total >> 8);  // 291: 01 23; 819: 03 33
            EXPECT_EQ(area[1], total & 0xFF);
            EXPECT_TRUE(std::equal(all.back().begin(), all.back().end(), area.begin() + 2 + (total - 1) * 10));
        } else {
            EXPECT_EQ(device->userArea(), before);
            EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_READ});
            ExpectErrorBoxes(1);
        }
    }
}

TEST_F(WriteUserDataTest, FileWithoutUserPointsIsRefusedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"header only", kHeader},
        {"empty", ""},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\xff')},
        {"other text", "lat,lon\n37.5,127.1\nnot a point 123456789\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Restart();
        Seed(MakeRecords(4));
        std::string path = PickFile(f.bytes);
        ui.expectBox("The file " + path + " holds no user points. Nothing was written.");
        Write();
        ExpectErrorBoxes(1);
        EXPECT_FALSE(Wrote());
        EXPECT_EQ(StoredRecords(), MakeRecords(4));
        for (const std::string& text : ui.textHistory(dlg, res::kStatusText))
            EXPECT_EQ(text.find("Finished"), std::string::npos) << text;
    }
}

// The file dialog's message loop delivers device changes. If the link moved
// to another VUZUZOD there, the job would write the first one's points and
// the file's into the second.
TEST_F(WriteUserDataTest, DeviceSwappedDuringTheFileDialogIsNotWritten) {
    const std::string otherPath = "\\\\?\\hid#vid_0483&pid_0000#sim#2";
    Seed(MakeRecords(3));
    auto other = std::make_shared<sim::Vuzuzod>();
    other->setUserArea(AreaImage(2, MakeRecords(2, 600)));
    const std::vector<std::uint8_t> otherArea = other->userArea();
    ui.onFileDialog([&](const scripted::Ui::FileDialog&) {
        bus.unplug(kDevicePath);
        bus.plug(other, otherPath);
        ui.pumpPosted();
    });
    PickFile(kHeader + RecordLines(MakeRecords(4, 100)));
    ui.expectBox("Error sending CMD_SET_PAGE command.");
    ui.expectBox("The VUZUZOD kept its 3 points; none of the file's points were added.");
    Write();
    ui.onFileDialog(nullptr);

    EXPECT_EQ(other->userArea(), otherArea);
    // It was only asked, once linked: its mode and, for the point gauge, its count.
    EXPECT_EQ(CommandCodes(other->reports()), (std::vector<std::uint8_t>{vz::CMD_GET_STATUS, vz::CMD_READ}));
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "2 of 819 user points");
    // The change is applied once the job has ended: the dialog now links the other device.
    EXPECT_STREQ(vz::g_app.devicePath, otherPath.c_str());
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
}

// A job that sends nothing must not leave the last job's "Finished !" and
// full bar on screen, as if it had gone through.
TEST_F(WriteUserDataTest, NextJobClearsTheLastOnesOutcome) {
    PickFile(kHeader + RecordLines(MakeRecords(2)));
    Write();
    ASSERT_EQ(ui.text(dlg, res::kStatusText).rfind("Finished ! Wrote 2 user points and read them back", 0), 0u);
    ASSERT_EQ(ui.progressPosition(dlg, res::kProgressBar), 100);
    ui.setText(dlg, res::kVersionText, "Software Version : 7.11");
    ui.setText(dlg, res::kSectorText, "SECTOR 7/7");

    // A job that ends before it sends anything: the firmware file dialog cancelled.
    device->clearReports();
    ui.expectFileDialog(std::nullopt);
    Press(res::kFirmwareButton);
    ASSERT_TRUE(device->reports().empty());
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "");
    EXPECT_EQ(ui.progressPosition(dlg, res::kProgressBar), 0);
    EXPECT_EQ(ui.text(dlg, res::kVersionText), "");
    EXPECT_EQ(ui.text(dlg, res::kSectorText), "");
}

// The gauge follows what the device holds, job by job, and forgets it when
// the device goes.
TEST_F(WriteUserDataTest, PointGaugeFollowsTheDevice) {
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "0 of 819 user points");  // read as it linked
    Seed(MakeRecords(2));
    PickFile(kHeader + RecordLines(MakeRecords(3, 100)));
    Write();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "5 of 819 user points");
    ui.expectBox("Delete ALL User Data ?\nAll 5 user points will be lost.", plat::kAnswerOk);
    Press(res::kEraseUserDataButton);
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "0 of 819 user points");
    PickFile(kHeader + RecordLines(MakeRecords(819)));
    Write();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "819 of 819 user points");
    EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), 100);
    bus.unplug(kDevicePath);
    ui.pumpPosted();
    EXPECT_EQ(ui.text(dlg, res::kPointGaugeText), "");
    EXPECT_EQ(ui.progressPosition(dlg, res::kPointGauge), 0);
}

// The cable pulled at any report of a write of 100 points onto 700: the
// device keeps a count that matches the records it holds, never a new count
// over records that did not arrive, and the user is told which.
TEST_F(WriteUserDataTest, CutAtAnyReportLeavesACountThatMatchesTheRecords) {
    const Records old = MakeRecords(700);
    const Records added = MakeRecords(100, 3000);
    const std::string kept = "The VUZUZOD kept its 700 points; none of the file's points were added.";
    const std::string uncertain =
        "The file's points were written, but their count may not have been stored: the VUZUZOD holds 700 or 800 "
        "points.\nRead User Data tells which.";
    const std::string unchecked =
        "Error sending CMD_GET_STATUS command.\nThe data was sent, but the VUZUZOD's check of it could not be read.";
    // The reports after the count is read: page, header, 16 data reports and
    // the checksum readback of the records (1-19), then page, header, one
    // data report and the readback of the count (20-23), then the reads that
    // check both (24, 25).
    auto firstBox = [&](int k) -> std::string {
        if (k == 1 || k == 20) return "Error sending CMD_SET_PAGE command.";
        if (k == 2 || k == 21) return "Error sending CMD_WRITE command.";
        if (k == 19 || k == 23) return unchecked;
        return "Error writing data.";
    };
    const std::string notReadBack =
        "The file's points were written, but could not be read back to check them.\nRead User Data shows what the "
        "VUZUZOD holds.";
    for (int k = 1; k <= 26; ++k) {
        SCOPED_TRACE(k);
        Restart();
        Seed(old);
        PickFile(kHeader + RecordLines(added));
        if (k < 24) {
            ui.expectBox(firstBox(k));
            ui.expectBox(k <= 19 ? kept : uncertain);
        } else if (k < 26) {  // the readback of the records (24) or of the count (25)
            ui.expectBox("Error sending CMD_READ command.");
            ui.expectBox(notReadBack);
        }
        device->unplugAtReport(k);
        Write();
        const std::uint16_t count = StoredCount();
        Records records = StoredRecords();
        if (k <= 19) {
            EXPECT_EQ(count, 700);
            EXPECT_EQ(records, old);
        } else {
            ASSERT_TRUE(count == 700 || count == 800) << count;
            Records all = old;
            if (count == 800) all.insert(all.end(), added.begin(), added.end());
            EXPECT_EQ(records, all);
        }
        EXPECT_TRUE(ui.pendingExpectations().empty());
    }
}

// Two bytes of a stored record swapped: the 8-bit sum cannot see it, the
// byte-for-byte readback does, and names the point.
TEST_F(WriteUserDataTest, ReadbackFindsWhatTheChecksumCannot) {
    Seed(MakeRecords(4));
    const Records added = MakeRecords(3, 500);
    device->setWritePolicy([this](int, const std::uint8_t* r) {
        // When the count goes out, the second new record (the sixth on the device) has gone bad.
        if (r[1] == vz::CMD_WRITE && r[3] == 0x40 && r[4] == 0x00) {
            const std::uint16_t at = 0x4002 + 5 * 10;
            std::vector<std::uint8_t> two = device->peek(at, 2);
            device->poke(at, std::vector<std::uint8_t>{two[1], two[0]});
        }
        return sim::WriteBehaviour{};
    });
    PickFile(kHeader + RecordLines(added));
    ui.expectBox("Point 2 of the file (user point 6 on the VUZUZOD) did not read back as it was written.\nRead User "
                 "Data shows what the VUZUZOD holds.");
    Write();
    ExpectErrorBoxes(1);
    EXPECT_EQ(ui.text(dlg, res::kStatusText).find("Finished"), std::string::npos);
    device->setWritePolicy(nullptr);
}

TEST_F(WriteUserDataTest, SameFileTwiceAppendsTwice) {
    Records file = MakeRecords(3, 500);
    Seed(MakeRecords(2));
    std::string path = PickFile(kHeader + RecordLines(file));
    Write();
    ui.expectFileDialog(path);
    Write();
    Records want = MakeRecords(2);
    want.insert(want.end(), file.begin(), file.end());
    want.insert(want.end(), file.begin(), file.end());
    EXPECT_EQ(StoredRecords(), want);
}

// Too many points: the box says how many the file has, how many the device
// holds and how many fit, and that nothing was written; where some fit, it
// offers the first of them, Cancel being the default.
TEST_F(WriteUserDataTest, TooManyPointsAreCountedAndTheFirstThatFitAreOffered) {
    struct Case {
        const char* what;
        int existing, added;
        std::string inFile;  // as the box words it
        int answer;
        int written;  // points of the file on the device after the job
    };
    const Case cases[] = {
        {"one too many, cancelled", 810, 10, "10", plat::kAnswerCancel, 0},
        {"one too many, first 9 taken", 810, 10, "10", plat::kAnswerOk, 9},
        {"full file into an empty area", 0, 820, "820", plat::kAnswerOk, 819},
        {"a full area: nothing to offer", 819, 1, "1", plat::kAnswerOk, 0},
        {"all staging holds", 1, 3276, "3276", plat::kAnswerCancel, 0},
        {"beyond staging", 1, 4000, "more than 3276", plat::kAnswerOk, 818},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Records existing = MakeRecords(c.existing);
        Records added = MakeRecords(c.added, 5000);
        Seed(existing);
        auto before = device->userArea();
        PickFile(RecordLines(added));
        ui.expectBox(TooManyText(c.inFile, c.existing), c.answer);
        Write();
        auto boxes = ui.boxes();
        ASSERT_GE(boxes.size(), 1u);
        const bool offered = c.existing < 819;
        EXPECT_EQ(boxes[0].flags, offered ? plat::kBoxOkCancel | plat::kBoxIconQuestion | plat::kBoxDefaultCancel
                                          : plat::kBoxIconExclamation);
        if (c.written == 0) {
            EXPECT_EQ(device->userArea(), before);
            EXPECT_FALSE(Wrote());
            continue;
        }
        Records want = existing;
        want.insert(want.end(), added.begin(), added.begin() + c.written);
        EXPECT_EQ(StoredRecords(), want);
    }
}

// A map file with more points than the area takes is counted, not "cannot be read".
TEST_F(WriteUserDataTest, AMapFileWithTooManyPointsIsCountedAndCanBeCut) {
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < 900; ++i)
        gpx += "<wpt lat=\"" + std::to_string(10 + i / 100) + "." + std::to_string(i % 100 + 100) + "\" lon=\"20.5\">"
               "<name>p" + std::to_string(i) + "</name></wpt>\n";
    gpx += "</gpx>\n";
    for (int answer : {plat::kAnswerCancel, plat::kAnswerOk}) {
        SCOPED_TRACE(answer);
        Restart();
        Seed(MakeRecords(19));
        auto before = device->userArea();
        PickFile(gpx, "many.gpx");
        ui.expectBox(TooManyText("900", 19), answer);
        Write();
        if (answer == plat::kAnswerCancel) {
            EXPECT_EQ(device->userArea(), before);
            EXPECT_FALSE(Wrote());
        } else {
            EXPECT_EQ(StoredRecords().size(), 819u);
        }
    }
}

// The command line chooses beforehand: the first N of the file, and no offer.
TEST_F(WriteUserDataTest, FirstPointsChosenBeforehandAreWrittenWithoutAQuestion) {
    Seed(MakeRecords(800));
    Records added = MakeRecords(50, 5000);
    vz::g_app.bNoFirstPointsOffer = true;
    vz::g_app.wFirstPoints = 19;
    PickFile(RecordLines(added));
    Write();
    EXPECT_TRUE(ui.boxes().empty());
    Records want = MakeRecords(800);
    want.insert(want.end(), added.begin(), added.begin() + 19);
    EXPECT_EQ(StoredRecords(), want);

    // One more than fits: refused with the numbers, and nothing offered.
    Restart();
    Seed(MakeRecords(800));
    auto before = device->userArea();
    vz::g_app.bNoFirstPointsOffer = true;
    vz::g_app.wFirstPoints = 20;
    PickFile(RecordLines(added));
    ui.expectBox(std::string(kTooMany) +
                 "\nThe file has 50 (the first 20 of them asked for) user points; the VUZUZOD holds 800 of 819 and has "
                 "room for 19 more.\nNothing was written.");
    Write();
    ExpectErrorBoxes(1);
    EXPECT_EQ(device->userArea(), before);
}

TEST_F(WriteUserDataTest, NothingIsSentWithoutAReadableFile) {
    // Cancelled: no message.
    Seed(MakeRecords(2));
    ui.expectFileDialog(std::nullopt);
    Write();
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_FALSE(Wrote());

    Restart();
    Seed(MakeRecords(2));
    const std::string missing = Utf8(temp / "missing.txt");
    ui.expectFileDialog(missing);
    ui.expectBox(FileErrorText("Error opening file.", missing, plat::kErrorFileNotFound));
    Write();
    ExpectErrorBoxes(1);
    EXPECT_FALSE(Wrote());
    EXPECT_EQ(StoredRecords(), MakeRecords(2));
}

TEST_F(WriteUserDataTest, SavedFileWrittenIntoAnEmptiedAreaGivesTheSameRecords) {
    Records records = MakeRecords(6, 300);
    Seed(records);
    AnswerSaveDialog("ALL");
    std::string path = (temp / "saved.txt").string();
    ui.expectFileDialog(path);
    Press(res::kReadUserDataButton);
    ASSERT_TRUE(std::filesystem::exists(path));

    ui.expectBox("Delete ALL User Data ?\nAll 6 user points will be lost.", plat::kAnswerOk);
    Press(res::kEraseUserDataButton);
    ASSERT_EQ(StoredCount(), 0);

    ui.expectFileDialog(path);
    Write();
    EXPECT_EQ(StoredRecords(), records);
}

// A count the area cannot hold: neither job reads or writes by it.
TEST_F(WriteUserDataTest, DeviceCountAboveTheCapacityIsRefusedByBothJobs) {
    struct Case {
        int button;
        std::uint16_t count;
        const char* outcome;
    };
    const Case cases[] = {
        {res::kWriteUserDataButton, 820, "Nothing was written."},
        {res::kWriteUserDataButton, 65535, "Nothing was written."},
        {res::kReadUserDataButton, 820, "Nothing was read."},
        {res::kReadUserDataButton, 3277, "Nothing was read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + std::to_string(c.count));
        Restart();
        device->setUserArea(AreaImage(c.count, MakeRecords(5)));
        ui.expectBox("The VUZUZOD reports " + std::to_string(c.count) +
                     " user points, more than the 819 it can hold. " + c.outcome);
        Press(c.button);
        ExpectErrorBoxes(1);
        EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_READ});
        EXPECT_TRUE(ui.fileDialogs().empty());
        EXPECT_EQ(SaveDialogCount(), 0);
    }
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

// A stop asked for at report k: up to the records' last report the job stops
// there, sends nothing more and the device keeps its points under their old
// count; once the count's write has begun it is never cut, and the job ends
// as it would have.
TEST_F(WriteUserDataTest, StopRequestKeepsTheOldPointsOrFinishes) {
    const Records old = MakeRecords(700);
    const Records added = MakeRecords(100, 3000);
    // After the count is read (report 0): page, header, 16 data reports and
    // the records' readback (1-19), then the count's page, header, data and
    // readback (20-23), then the two reads that check both (24, 25).
    for (int k = 1; k <= 25; ++k) {
        SCOPED_TRACE(k);
        Restart();
        Seed(old);
        PickFile(kHeader + RecordLines(added));
        device->setWritePolicy([k](int attempt, const std::uint8_t*) {
            if (attempt == k) vz::g_app.bStopJob = true;
            return sim::WriteBehaviour{};
        });
        const bool stopped = k <= 19;
        if (stopped) ui.expectBox("The VUZUZOD kept its 700 points; none of the file's points were added.");
        Write();
        EXPECT_TRUE(ui.pendingExpectations().empty());
        if (stopped) {
            EXPECT_EQ(StoredCount(), 700);
            EXPECT_EQ(StoredRecords(), old);
            // The data reports stop after report k; once they are all out, the readback still comes.
            EXPECT_EQ(device->reports().size(), static_cast<std::size_t>(k <= 17 ? k + 1 : 20));
            EXPECT_EQ(ui.text(dlg, res::kStatusText), "Nothing added !");
        } else {
            Records all = old;
            all.insert(all.end(), added.begin(), added.end());
            EXPECT_EQ(StoredRecords(), all);
            EXPECT_EQ(ui.text(dlg, res::kStatusText),
                      "Finished ! Wrote 100 user points and read them back; the VUZUZOD holds 800 of 819.");
        }
    }
}

// A stop while the user still picks the file sends nothing at all.
TEST_F(WriteUserDataTest, StopRequestBeforeTheRecordsWritesNothing) {
    Seed(MakeRecords(5));
    const std::string path = (temp / "points.txt").string();
    WriteFileBytes(path, kHeader + RecordLines(MakeRecords(3, 100)));
    ui.onFileDialog([](const scripted::Ui::FileDialog&) { vz::g_app.bStopJob = true; });
    ui.expectFileDialog(path);
    ui.expectBox("The VUZUZOD kept its 5 points; none of the file's points were added.");
    Write();
    EXPECT_FALSE(Wrote());
    EXPECT_EQ(StoredCount(), 5);
}

}  // namespace
}  // namespace vztest
