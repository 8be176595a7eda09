// Every job of the main dialog in the pseudo-language: each status, sector
// and version text and each box it shows comes from the catalog (every line
// opens with the pseudo-language's mark) and whole (every line closes with
// its end mark). The boxes are expected as the catalog gives them, so a job
// that shows a text other than its catalog entry fails here too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/fill_text.h"
#include "core/replug_request.h"
#include "platform/translation.h"
#include "protocol/block_transfer.h"
#include "resources/resource_ids.h"
#include "tests/support/system_fixture.h"

namespace vztest {
namespace {

const std::string kOpen = "\u27EA", kClose = "\u27EB";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// A text shown whole from the catalog: each line opens with the mark and
// closes with the end mark (blanks after it aside). A line cut short loses
// its end mark; a line that escaped the catalog has no mark at all.
void ExpectFromCatalog(const std::string& text, const std::string& where) {
    SCOPED_TRACE(where + ": \"" + text + "\"");
    EXPECT_FALSE(text.empty());
    for (std::string line : Lines(text)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        EXPECT_TRUE(line.starts_with(kOpen)) << "escaped the catalog: " << line;
        EXPECT_TRUE(line.ends_with(kClose)) << "cut or glued on: " << line;
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// A HEX record with its checksum.
std::string HexRecord(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu);
    for (std::uint8_t b : data) sum += b;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
    return head + Hex(data) + tail;
}

std::vector<std::uint8_t> PointArea(int count) {
    std::vector<std::uint8_t> area = {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    for (int i = 0; i < count * 10; ++i) area.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return area;
}

struct Box {
    std::string text;
    // Empty: the title is another part's (the error box's).
    std::string title;
    // The English of a text that another part shows (the re-plug request),
    // which that part may show translated or not; empty for the jobs' own.
    std::string english = {};
};

struct Case {
    const char* name;
    std::uint8_t linkedIn;
    int button;
    // The file the job's dialog picks; empty: no file dialog.
    std::string file;
    // Its boxes, each answered OK, in order.
    std::function<std::vector<Box>(const std::string& folder)> boxes;
    // The job's last status word, as the catalog gives it; empty: none asked for.
    std::function<std::string(const std::string& folder)> lastStatus;
    // What dialog 116 is answered with; empty: the word it starts on.
    std::string entry = {};
};

class JobLanguageTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        plat::SelectLanguage("pseudo");
        if (std::string(plat::LanguageCode()) != "pseudo") GTEST_SKIP() << "this build has no pseudo-language catalog";
        static std::atomic<int> serial{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("vz_language_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                   std::to_string(serial++));
        std::filesystem::create_directories(folder_);
        Write("firmware.hex", HexRecord(0x0000, {0x02, 0x7F, 0x00, 0x12}) + "\n" + HexRecord(0x7FFE, {0x02, 0x31}) +
                                  "\n:00000001FF\n");
        Write("bad.hex", "this is no hex file\n");
        std::string database = "00112233081231235959\n";
        for (int i = 0; i < 20; ++i)
            database += Hex({0x12, static_cast<std::uint8_t>(i), 0, 0, 0, 0, 0, 0, 1, 2}) + "\n";
        Write("database.txt", database);
        std::string points = "; Korvante VUZUZOD \n";
        for (int i = 0; i < 3; ++i) points += Hex({1, 2, 3, static_cast<std::uint8_t>(i), 5, 6, 7, 8, 9, 10}) + "\n";
        Write("trip.txt", points);
    }

    void TearDown() override {
        plat::SelectLanguage("en");
        SystemTest::TearDown();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    std::string Folder() const { return Utf8(folder_); }

    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        Restart();
        plat::SelectLanguage("pseudo");
        OpenLinked(c.linkedIn);
        device->setUserArea(PointArea(5));
        const std::vector<Box> boxes = c.boxes(Folder());
        for (const Box& box : boxes) {
            if (box.english.empty())
                ui.expectBox(box.text, plat::kAnswerOk);
            else
                ui.expectBoxOf({box.text, box.english}, plat::kAnswerOk);
        }
        if (!c.file.empty()) ui.expectFileDialog(Utf8(folder_ / c.file));
        std::string totalText;
        ui.onModalDialog(res::kSaveUserDataDialog, [this, &c, &totalText](plat::WindowHandle d) {
            totalText = ui.text(d, res::kTotalPointsText);
            // The entry starts on the owner's word for every point, which the dialog takes.
            ExpectFromCatalog(ui.text(d, res::kNumberEdit), "the entry's word for every point");
            if (!c.entry.empty()) ui.setText(d, res::kNumberEdit, c.entry);
            ui.command(d, res::kSaveAsButton);
        });
        ui.command(dlg, c.button);
        EXPECT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 60000));
        ui.pumpPosted();

        EXPECT_TRUE(ui.pendingExpectations().empty()) << "boxes that never came: " << ui.pendingExpectations().size();
        ASSERT_EQ(ui.boxes().size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].english.empty()) ExpectFromCatalog(boxes[i].text, "box text");
            if (boxes[i].title.empty()) continue;
            ExpectFromCatalog(boxes[i].title, "box title");
            EXPECT_EQ(ui.boxes()[i].title, boxes[i].title);
        }
        for (int id : {res::kStatusText, res::kSectorText, res::kVersionText})
            for (const std::string& text : ui.textHistory(dlg, id))
                if (!text.empty()) ExpectFromCatalog(text, "control " + std::to_string(id));
        if (!totalText.empty()) ExpectFromCatalog(totalText, "total of dialog 116");
        if (c.lastStatus) {
            EXPECT_EQ(ui.text(dlg, res::kStatusText), c.lastStatus(Folder()));
        }
    }

    std::filesystem::path folder_;
};

std::string Tr(const char* english) { return plat::Tr(english); }

// A box's text or title that another part makes (the re-plug request, the
// error box's title) is taken in either language, and its marks left to that part.
TEST_F(JobLanguageTest, EveryJobShowsItsTextsFromTheCatalogWhole) {
    const std::string kRemark =
        "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
    const Case cases[] = {
        {"firmware", sim::Vuzuzod::kModeUserData, res::kFirmwareButton, "firmware.hex",
         [&](const std::string&) {
             return std::vector<Box>{
                 {Tr(kRemark.c_str()), Tr("IMPORTANT REMARK!")},
                 {vz::FillText(plat::Tr("Loaded Software - VER:%d.%d %s"), 3, 1, plat::Tr("GERMAN")),
                  Tr("Upgrade Software")},
                 {Tr(vz::kReplugText), Tr("Upgrade Software"), vz::kReplugText},
             };
         },
         [](const std::string&) { return Tr(vz::kBlockFinished); }},
        {"database", sim::Vuzuzod::kModeUserData, res::kSystemDataButton, "database.txt",
         [&](const std::string&) {
             const std::string version =
                 vz::FillText(plat::Tr("System Data Version : %d/%d/%d - %d:%d:%d"), 31, 12, 2008, 23, 59, 59);
             return std::vector<Box>{
                 {Tr(kRemark.c_str()), Tr("IMPORTANT REMARK!")},
                 {version, Tr("Upgrade System Data")},
                 {Tr(vz::kReplugText), Tr("Upgrade System Data"), vz::kReplugText},
             };
         },
         [](const std::string&) { return Tr(vz::kBlockFinished); }},
        {"read user points", sim::Vuzuzod::kModeUserData, res::kReadUserDataButton, "saved.txt",
         [](const std::string&) { return std::vector<Box>{}; },
         [](const std::string& folder) {
             return vz::FillText(plat::Tr("Saved %u user points to %s"), 5u,
                                   Utf8(PathFromUtf8(folder) / "saved.txt").c_str());
         }},
        // Scripts and habit type the English word in any language.
        {"read user points, every one asked for in English", sim::Vuzuzod::kModeUserData, res::kReadUserDataButton,
         "saved in English.txt", [](const std::string&) { return std::vector<Box>{}; },
         [](const std::string& folder) {
             return vz::FillText(plat::Tr("Saved %u user points to %s"), 5u,
                                   Utf8(PathFromUtf8(folder) / "saved in English.txt").c_str());
         },
         " all "},
        {"write user points", sim::Vuzuzod::kModeUserData, res::kWriteUserDataButton, "trip.txt",
         [](const std::string&) { return std::vector<Box>{}; },
         [](const std::string&) {
             return vz::FillText(
                 plat::Tr("Finished ! Wrote %u user points and read them back; the VUZUZOD holds %u of %u."), 3u, 8u,
                 819u);
         }},
        {"erase", sim::Vuzuzod::kModeUserData, res::kEraseUserDataButton, "",
         [](const std::string&) {
             return std::vector<Box>{
                 {vz::FillText(plat::Tr("Delete ALL User Data ?\nAll %u user points will be lost."), 5u),
                  Tr("Delete User Data")},
             };
         },
         [](const std::string&) { return Tr(vz::kBlockFinished); }},
        {"user points refused in upgrade mode", sim::Vuzuzod::kModeUpgrade, res::kReadUserDataButton, "",
         [](const std::string&) {
             return std::vector<Box>{
                 {Tr("For more stable communication linkage \n Please re-plugin usb connection\n(The VUZUZOD stays in "
                     "upgrade mode after a Software or System Data upgrade.)"),
                  Tr("INFORMATION")},
             };
         },
         nullptr},
        {"firmware refused: no hex file", sim::Vuzuzod::kModeUserData, res::kFirmwareButton, "bad.hex",
         [](const std::string&) {
             return std::vector<Box>{{vz::FillText(plat::Tr("Invalid syntax in hex file.\nLine %u."), 1u), ""}};
         },
         nullptr},
    };
    for (const Case& c : cases) Run(c);
}

}  // namespace
}  // namespace vztest
