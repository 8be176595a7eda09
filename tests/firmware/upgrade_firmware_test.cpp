// The firmware upgrade job from the button to page 0 of the device: the
// file dialog, the boxes the user answers, the version shown, the download,
// and every way out before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/app_state.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/firmware/firmware_fixture.h"

namespace vztest {
namespace {

// A whole image as a typical build writes it: an address record first,
// 16 bytes a line, CRLF line ends.
std::vector<std::string> WholeImageFile(const std::vector<std::uint8_t>& image) {
    std::vector<std::string> lines = {HexRecord(4, 0, {0x00, 0x00})};
    for (std::size_t at = 0; at < image.size(); at += 16)
        lines.push_back(HexRecord(0, static_cast<std::uint16_t>(at), {image.begin() + static_cast<long>(at),
                                                                      image.begin() + static_cast<long>(at + 16)}));
    lines.push_back(kEndRecord);
    return lines;
}

TEST_F(FirmwareTest, DownloadsAWholeImageToPageZero) {
    std::vector<std::uint8_t> image(kImageSize);
    std::mt19937 random(7);
    for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(random());
    image[0x7FFE] = 0x03;  // SPANISH
    image[0x7FFF] = 0x31;
    std::string path = WriteHexFile("whole.hex", WholeImageFile(image), "\r\n");

    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    int repaints = ui.repaintCount(dlg);
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 SPANISH", plat::kAnswerOk);
    ui.expectBox(kReplug);
    RunUpgrade(path);

    auto dialogs = ui.fileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::string>{"Firmware File (*.HEX)", "*.HEX"}));
    EXPECT_EQ(dialogs[0].defaultExtension, "");
    EXPECT_EQ(dialogs[0].owner, dlg);
    EXPECT_EQ(dialogs[0].initialPath, "");
    EXPECT_EQ(ui.repaintCount(dlg), repaints + 1);

    ASSERT_EQ(ui.boxes().size(), 3u);
    ExpectBox(0, kRemark, "IMPORTANT REMARK!", plat::kBoxOk, dlg);
    ExpectBox(1, "Loaded Software - VER:3.1 SPANISH", "Upgrade Software", kConfirmFlags, dlg);
    // After the job's end, what the owner must do next; the link says it too.
    ExpectBox(2, kReplug, "Upgrade Software", plat::kBoxOk | plat::kBoxIconInformation, dlg);
    EXPECT_EQ(ui.text(dlg, res::kLinkText), "Unplug the VUZUZOD and plug it in again");
    EXPECT_EQ(VersionTexts(), std::vector<std::string>{"Software Version : 3.1"});

    ExpectDownloaded(image);
    auto texts = ui.textHistory(dlg, res::kStatusText);
    ASSERT_EQ(texts.size(), 522u);
    for (std::size_t i = 0; i < 521; ++i) {
        std::size_t done = std::min<std::size_t>(63 * (i + 1), kImageSize);
        EXPECT_EQ(texts[i], "Downloading Software... " + std::to_string(done * 100 / kImageSize) + "%");
    }
    EXPECT_EQ(texts.back(), "Finished !                     ");
}

// A folder named in Cyrillic and CJK letters, as many user profiles are:
// the file is read, and a refusal names it with its real letters.
TEST_F(FirmwareTest, FileInAFolderNamedInOtherScriptsIsReadAndNamed) {
    const std::vector<std::string> german = {HexRecord(0, 0, {0x01, 0x02}), HexRecord(0, 0x7FFE, {0x02, 0x31}),
                                             kEndRecord};
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox(kReplug);
    RunUpgrade(WriteHexFile("Тест 測試/прошивка 固件.hex", german));
    ExpectDownloaded(ImageWith({{0, {0x01, 0x02}}, {0x7FFE, {0x02, 0x31}}}));

    Restart();
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    const std::string nameless = WriteHexFile("Тест 測試/пусто 空.hex", {HexRecord(0, 0, {0x01}), kEndRecord});
    // Refused before the remark about a download that will not come.
    ui.expectBox("The file " + nameless +
                 " is not VUZUZOD firmware: it sets neither its version nor its language byte (addresses "
                 "7FFE-7FFF).\nNothing was sent.");
    RunUpgrade(nameless);
    EXPECT_TRUE(device->reports().empty());
}

// A file that is no firmware at all (a picture chosen by mistake) is
// refused first: no remark about a download, no question, nothing sent.
TEST_F(FirmwareTest, PictureIsRefusedBeforeTheRemark) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    const std::filesystem::path picture = tempDir / "photo.hex";
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    ui.expectBox("Invalid syntax in hex file.\nLine 1.");
    RunUpgrade(picture.string());
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData);
}

TEST_F(FirmwareTest, DeviceInUserDataModeIsSwitchedFirst) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox(kReplug);
    RunUpgrade(DataFile("version_german.hex"));
    auto codes = CommandCodes(device->reports());
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], vz::CMD_SETMODE);
    EXPECT_EQ(codes[1], vz::CMD_GET_STATUS);
    EXPECT_EQ(vz::g_app.linkMode, vz::LinkMode::Upgrade);
    ExpectDownloaded(ImageWith({{0, {0x01, 0x02}}, {0x7FFE, {0x02, 0x31}}}), 2);
}

TEST_F(FirmwareTest, CancelledFileDialogDoesNothing) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    int repaints = ui.repaintCount(dlg);
    RunUpgrade(std::nullopt);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ui.repaintCount(dlg), repaints);
    EXPECT_TRUE(VersionTexts().empty());
    EXPECT_TRUE(device->reports().empty());
}

TEST_F(FirmwareTest, FileThatCannotBeOpenedIsReported) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    int repaints = ui.repaintCount(dlg);
    // Which file, and the system's reason.
    const std::string message =
        FileErrorText("Error opening file.", DataFile("no_such_file.hex"), plat::kErrorFileNotFound);
    ui.expectBox(message);
    RunUpgrade(DataFile("no_such_file.hex"));
    ASSERT_EQ(ui.boxes().size(), 1u);
    ExpectBox(0, message, "Error", 0x30, dlg);
    EXPECT_EQ(ui.repaintCount(dlg), repaints + 1);
    EXPECT_TRUE(VersionTexts().empty());
    EXPECT_TRUE(device->reports().empty());
}

// The file's version is shown for the question, then taken back: left under
// the bar it would read as the device's.
TEST_F(FirmwareTest, DecliningTheConfirmationTakesTheVersionBackAndSendsNothing) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerCancel);
    RunUpgrade(DataFile("version_german.hex"));
    EXPECT_EQ(VersionTexts(), (std::vector<std::string>{"Software Version : 3.1", ""}));
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Software not sent !");
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(device->pageBytes(0), ImageWith({}));
}

// A slow device keeps the dialog thread waiting in the transport: the
// windows repaint between the slices of every long wait and after every
// report, so the window never turns into a ghost.
TEST_F(FirmwareTest, SlowDeviceKeepsTheWindowResponsive) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    // Commands and the header take most of their 1000 ms, data reports most of their 50.
    device->setWritePolicy([](int, const std::uint8_t* report) {
        return sim::WriteBehaviour{sim::WriteBehaviour::AfterPolls, report[1] == 0 ? 45 : 950};
    });
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox(kReplug);
    RunUpgrade(DataFile("version_german.hex"));
    // CMD_SET_PAGE, the header and the status request: nine times each
    // within their wait; the 521 data reports once each after it.
    EXPECT_GE(ui.keptResponsiveCount(), 3 * 9 + 521);
    EXPECT_EQ(device->pageBytes(0)[0x7FFF], 0x31);
}

// A device slow to restart in upgrade mode is asked again, up to 3 s in all;
// the firmware goes only once it says upgrade mode, and never otherwise.
TEST_F(FirmwareTest, FirmwareWaitsForTheDeviceToSayUpgradeMode) {
    const struct {
        int slowReads;  // status replies that still say user data mode
        bool sent;
    } cases[] = {{0, true}, {2, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slowReads);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUserData);
        device->switchModeSlowly(c.slowReads);
        ClearSleeps();
        ui.expectBox(kRemark);
        ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
        if (c.sent) ui.expectBox(kReplug);
        if (!c.sent)
            ui.expectBox("The VUZUZOD did not switch to upgrade mode (it answers mode code 12).\nNothing was sent. "
                         "Re-plug the USB cable and try again.");
        RunUpgrade(DataFile("version_german.hex"));
        EXPECT_EQ(device->pageBytes(0)[0x7FFF] == 0x31, c.sent);
        std::uint32_t waited = 0;
        for (std::uint32_t ms : Sleeps())
            if (ms >= 500) waited += ms;
        EXPECT_EQ(waited, 1000u + 500u * static_cast<std::uint32_t>(std::min(c.slowReads, 4)));
        // The switch says on the status line that it is waited for, once, and goes once it is over.
        const std::vector<std::string> texts = ui.textHistory(dlg, res::kStatusText);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), vz::kWaitingForUpgradeModeText), 1);
        EXPECT_NE(ui.text(dlg, res::kStatusText), vz::kWaitingForUpgradeModeText);
    }
}

TEST_F(FirmwareTest, PageThatCannotBeSelectedIsNotWritten) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    device->setWritePolicy(
        [](int, const std::uint8_t*) { return sim::WriteBehaviour{sim::WriteBehaviour::FailAtOnce}; });
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox("Error sending CMD_SET_PAGE command.");
    RunUpgrade(DataFile("version_german.hex"));
    ExpectBox(2, "Error sending CMD_SET_PAGE command.", "Error", 0x30, dlg);
    EXPECT_EQ(device->writeAttempts(), 1);  // no CMD_WRITE was tried
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(ui.text(dlg, res::kVersionText), "Software Version : 3.1");
}

// Low 4 bits of the language byte pick the name; indices without one say so.
TEST_F(FirmwareTest, LanguageByteNamesTheLanguage) {
    const struct {
        std::uint8_t language;
        const char* name;
    } cases[] = {{0x00, "ENGLISH"}, {0x05, "ITALIAN"}, {0xF3, "SPANISH"}, {0x07, "UNKNOWN"},
                 {0x08, "UNKNOWN"}, {0x09, "UNKNOWN"}, {0x0F, "UNKNOWN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language byte " << int(c.language));
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::string path = WriteHexFile("language.hex", {HexRecord(0, 0x7FFE, {c.language, 0x97}), kEndRecord});
        ui.expectBox(kRemark);
        ui.expectBox(std::string("Loaded Software - VER:9.7 ") + c.name, plat::kAnswerCancel);
        RunUpgrade(path);
        EXPECT_EQ(ui.boxes().size(), 2u);
    }
}

}  // namespace
}  // namespace vztest

namespace vztest {
namespace {

constexpr const char* kDownloadAgain =
    "The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it and press "
    "Software/Language.";

// A stop asked for while report k goes out ends the download before the next
// one: the device holds what came before, the user hears that it needs the
// whole download again, and no "Finished !" is shown.
TEST_F(FirmwareTest, StopRequestEndsTheDownloadBetweenReports) {
    std::vector<std::uint8_t> image(kImageSize);
    std::mt19937 random(11);
    for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(random() % 255);  // never the erased 0xFF
    image[0x7FFE] = 0x00;
    image[0x7FFF] = 0x31;
    const std::string path = WriteHexFile("whole.hex", WholeImageFile(image));
    // Reports: CMD_SET_PAGE, the header, then data: 2 is the first data report, 522 the last.
    for (int stopAt : {2, 300, 521}) {
        SCOPED_TRACE(stopAt);
        Restart();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        const std::vector<std::uint8_t> before = device->pageBytes(0);
        device->setWritePolicy([stopAt](int attempt, const std::uint8_t*) {
            if (attempt == stopAt) vz::g_app.bStopJob = true;
            return sim::WriteBehaviour{};
        });
        ui.expectBox(kRemark);
        ui.expectBox("Loaded Software - VER:3.1 ENGLISH", plat::kAnswerOk);
        ui.expectBox(kDownloadAgain);
        RunUpgrade(path);

        EXPECT_EQ(device->reports().size(), static_cast<std::size_t>(stopAt + 1)) << "sent after the stop";
        const std::size_t written = static_cast<std::size_t>(stopAt - 1) * 63;
        const std::vector<std::uint8_t> page = device->pageBytes(0);
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + static_cast<long>(written), image.begin()));
        EXPECT_TRUE(std::equal(page.begin() + static_cast<long>(written), page.end(),
                               before.begin() + static_cast<long>(written)));
        const std::vector<std::string> texts = ui.textHistory(dlg, res::kStatusText);
        EXPECT_EQ(texts.back(), "Download stopped !");
        for (const std::string& text : texts) EXPECT_EQ(text.find("Finished"), std::string::npos) << text;
        ASSERT_EQ(ui.boxes().size(), 3u);
        ExpectBox(2, kDownloadAgain, "Error", 0x30, dlg);
    }
}

// A stop asked for before the download begins (here while the user still
// reads the confirmation) sends nothing: the device stays in user data mode.
TEST_F(FirmwareTest, StopRequestBeforeTheDownloadSendsNothing) {
    OpenLinked(sim::Vuzuzod::kModeUserData);
    ui.onBox([](const scripted::Ui::Box& box) {
        if (box.text.starts_with("Loaded Software")) vz::g_app.bStopJob = true;
    });
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox("The Software download was stopped before it began.\nNothing was sent.");
    RunUpgrade(DataFile("version_german.hex"));
    EXPECT_TRUE(device->reports().empty());
    EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData);
}

// Each job starts with no stop request left over from the last.
TEST_F(FirmwareTest, AStopLeftOverFromBeforeDoesNotStopTheNextJob) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    vz::g_app.bStopJob = true;
    ui.expectBox(kRemark);
    ui.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerOk);
    ui.expectBox(kReplug);
    RunUpgrade(DataFile("version_german.hex"));
    EXPECT_EQ(device->pageBytes(0)[0x7FFF], 0x31);
    EXPECT_EQ(ui.textHistory(dlg, res::kStatusText).back(), "Finished !                     ");
}

}  // namespace
}  // namespace vztest
