// Choosing and opening the database file, its form by extension, the header
// and its version stamp, and the confirmation.
#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "tests/database/database_job_fixture.h"

namespace vztest {
namespace {

using HeaderTest = DatabaseJobTest;

Bytes Head(const Bytes& page) { return Bytes(page.begin(), page.begin() + 8); }

TEST_F(HeaderTest, WorkedHeaderShowsTheVersionAndStampsTheSector) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    int repaints = ui.repaintCount(dlg);
    ExpectWholeDownload("31/12/2008 - 23:59:59");
    RunJob(DataFile("worked.MDB"));

    auto dialogs = ui.fileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::string>{"Database File (*.MDB)", "*.MDB", "All", "*.*"}));
    EXPECT_EQ(dialogs[0].defaultExtension, "");
    EXPECT_EQ(dialogs[0].initialPath, "");
    EXPECT_EQ(dialogs[0].owner, dlg);
    EXPECT_GT(ui.repaintCount(dlg), repaints);

    ExpectBox(0, kRemarkText, "IMPORTANT REMARK!", plat::kBoxOk, dlg);
    ExpectBox(1, VersionText("31/12/2008 - 23:59:59"), "Upgrade System Data",
              plat::kBoxOkCancel | plat::kBoxIconInformation, dlg);
    EXPECT_EQ(ui.boxes().size(), 3u);
    EXPECT_EQ(ui.text(dlg, res::kVersionText), VersionText("31/12/2008 - 23:59:59"));
    // db_ver 0x233F7EFB, a reserved 0, the band of an MDB sector, one record.
    EXPECT_EQ(Head(device->pageBytes(1)), (Bytes{0x23, 0x3F, 0x7E, 0xFB, 0x00, 0x01, 0x00, 0x01}));
}

struct StampCase {
    const char* name;
    const char* header;
    const char* date;
    std::uint32_t db_ver;
};

TEST_F(HeaderTest, StampPacksTheDateWithoutMasking) {
    const StampCase cases[] = {
        {"a.MDB", "0A1B081231235959", "31/12/2008 - 23:59:59", 0x233F7EFB},
        {"a.txt", "00112233081231235959", "31/12/2008 - 23:59:59", 0x233F7EFB},
        // Second 99 (binary 1100011) spills its bit 6 into the minute field.
        {"a.MDB", "0A1B080101000099", "1/1/2008 - 0:0:99", 0x20420063},
        // Year 64 needs a seventh bit, shifted out of the stamp.
        {"a.MDB", "0A1B640101000000", "1/1/2064 - 0:0:0", 0x00420000},
        {"a.MDB", "0A1B990101000000", "1/1/2099 - 0:0:0", 0x8C420000},
        // Day 32 reaches into the month: the stamp reads as month 13, day 0.
        {"a.MDB", "0A1B001232000000", "32/12/2000 - 0:0:0", 0x03400000},
        // Numbers skip the white space before them, as such formats do.
        {"a.MDB", "0A 1B 08 12 31 23 59 59", "31/12/2008 - 23:59:59", 0x233F7EFB},
        // Anything after the last field is ignored.
        {"a.MDB", "0A1B081231235959 ignored", "31/12/2008 - 23:59:59", 0x233F7EFB},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.header);
        TearDown();
        SetUp();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        ExpectWholeDownload(c.date);
        RunJob(WriteFile(c.name, std::string(c.header) + "\n"));
        Bytes page = device->pageBytes(1);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 4),
                  (Bytes{static_cast<std::uint8_t>(c.db_ver >> 24), static_cast<std::uint8_t>(c.db_ver >> 16),
                         static_cast<std::uint8_t>(c.db_ver >> 8), static_cast<std::uint8_t>(c.db_ver)}));
        EXPECT_EQ(ui.text(dlg, res::kVersionText), VersionText(c.date));
    }
}

struct FormCase {
    const char* name;
    const char* date;  // the version the header gives in the form chosen; null: unknown form
};

TEST_F(HeaderTest, FormFollowsTheFirstThreeCharactersOfTheExtension) {
    // Read as text, the header is 31/12/2008 23:59:59; read as MDB, its
    // fields fall elsewhere and give 8/0/2000 12:31:23.
    const char* text = "31/12/2008 - 23:59:59";
    const char* mdb = "8/0/2000 - 12:31:23";
    const FormCase cases[] = {
        {"points.txt", text}, {"points.TXT", text},   {"points.txt2", text}, {"points.mdb", mdb},
        {"points.MDB", mdb},  {"points.MDBX", mdb},   {"points.Txt", nullptr}, {"points.Mdb", nullptr},
        {"points", nullptr},  {"points.tx", nullptr}, {"points.t", nullptr},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::string path = WriteFile(c.name, "00000000081231235959\n480409C048DF64660A3C\n");
        if (c.date) {
            ExpectRemarkAndVersion(c.date, plat::kAnswerCancel);
        } else {
            ui.expectBox(kUnknownFormText);  // before the remark
        }
        RunJob(path);
        if (!c.date) {
            ExpectBox(0, kUnknownFormText, "Error", plat::kBoxIconExclamation, dlg);
            EXPECT_TRUE(ui.textHistory(dlg, res::kVersionText).empty());
        }
        EXPECT_TRUE(device->reports().empty());
        EXPECT_FALSE(IsFileOpen(path));
    }
}

// A picture named .MDB, an empty file or the other form's header: the job
// says which file it refused and that nothing was sent.
TEST_F(HeaderTest, BadHeaderIsRefusedByNameBeforeAnythingIsSent) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty.MDB", ""},
        {"short.MDB", "0A1B0812312359\n"},
        {"nothex.MDB", "ZZ1B081231235959\n"},
        {"letters.MDB", "0A1B08AB31235959\n"},
        // The text form needs four leading bytes; this is the MDB layout.
        {"mdblayout.txt", "0A1B081231235959\n"},
        // White space is skipped only up to the end of the line.
        {"split.MDB", "0A1B08123123\n5959\n"},
        {"blank.MDB", "\n0A1B081231235959\n"},
        {"picture.MDB", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        OpenLinked(sim::Vuzuzod::kModeUpgrade);
        std::string path = WriteFile(name, content);
        const std::string refusal =
            "The file " + path + " is not a database file: its first line is not a database header.\nNothing was sent.";
        ui.expectBox(refusal);
        RunJob(path);
        EXPECT_EQ(ui.boxes().size(), 1u);
        ExpectBox(0, refusal, "Error", plat::kBoxIconExclamation, dlg);
        EXPECT_TRUE(ui.textHistory(dlg, res::kVersionText).empty());
        EXPECT_TRUE(device->reports().empty());
        EXPECT_FALSE(IsFileOpen(path));
    }
}

// The file's version, shown for the question, must not stay under the bar
// where the device's own would be read.
TEST_F(HeaderTest, CancelledConfirmationTakesTheVersionBackAndSendsNothing) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    std::string path = WriteFile("points.MDB", "0A1B081231235959\n15B2611362F00A3C\n");
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59", plat::kAnswerCancel);
    RunJob(path);
    EXPECT_EQ(ui.textHistory(dlg, res::kVersionText),
              (std::vector<std::string>{VersionText("31/12/2008 - 23:59:59"), ""}));
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "System Data not sent !");
    EXPECT_TRUE(ui.textHistory(dlg, res::kSectorText).empty());
    EXPECT_TRUE(device->reports().empty());
    EXPECT_FALSE(IsFileOpen(path));
}

// A folder named in Cyrillic and CJK letters, as many user profiles are:
// the file is read and closed, and a refusal names it with its real letters.
TEST_F(HeaderTest, FileInAFolderNamedInOtherScriptsIsReadAndNamed) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    std::string path = WriteFile("Тест 測試/точки 點.MDB", "0A1B081231235959\n15B2611362F00A3C\n");
    ExpectRemarkAndVersion("31/12/2008 - 23:59:59", plat::kAnswerCancel);
    RunJob(path);
    EXPECT_EQ(ui.textHistory(dlg, res::kVersionText).front(), VersionText("31/12/2008 - 23:59:59"));
    EXPECT_FALSE(IsFileOpen(path));

    TearDown();
    SetUp();
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    path = WriteFile("Тест 測試/картинка 圖.MDB", "\x89PNG\r\n");
    ui.expectBox("The file " + path +
                 " is not a database file: its first line is not a database header.\nNothing was sent.");
    RunJob(path);
    EXPECT_TRUE(device->reports().empty());
    EXPECT_FALSE(IsFileOpen(path));
}

TEST_F(HeaderTest, CancelledFileDialogEndsTheJobAtOnce) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    int repaints = ui.repaintCount(dlg);
    RunJob(std::nullopt);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ui.repaintCount(dlg), repaints);
    EXPECT_TRUE(device->reports().empty());
}

TEST_F(HeaderTest, FileThatCannotBeOpenedIsReported) {
    OpenLinked(sim::Vuzuzod::kModeUpgrade);
    const std::string path = Utf8(tempDir / "missing.MDB");
    const std::string message = FileErrorText("Error Opening Database File", path, plat::kErrorFileNotFound);
    ui.expectBox(message);
    RunJob(path);
    ExpectBox(0, message, "Error", plat::kBoxIconExclamation, dlg);
    EXPECT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(device->reports().empty());
}

}  // namespace
}  // namespace vztest
