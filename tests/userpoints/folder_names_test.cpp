// The user point jobs with folders and files named in other scripts than
// Latin, as many user profiles and synced folders are: each file is found and
// made under its real name, and each message names it with its real letters.
// On Windows these run with the Win32 kernel services, under a code page
// that cannot spell these names.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "protocol/commands.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

struct FolderCase {
    const char* label;
    const char* folder;
    const char* typedName;  // as typed in the save dialog, without extension
};

// Cyrillic and CJK; Greek, Japanese and a Latin letter no Western code page
// holds; and a letter beyond the 16-bit range (two UTF-16 units on Windows).
const FolderCase kFolders[] = {
    {"CyrillicAndCjk", "Тест 測試", "точки 點"},
    {"GreekJapaneseAndPolish", "Ελληνικά テスト", "aźb"},
    {"BeyondSixteenBits", "📍 pins", "trip 📍"},
};

class FolderNamesTest : public UserPointTest, public ::testing::WithParamInterface<FolderCase> {
protected:
    void SetUp() override {
        UserPointTest::SetUp();
        folder = temp.path() / PathFromUtf8(GetParam().folder);
        std::filesystem::create_directories(folder);
    }

    // The names in the folder, as the file system holds them.
    std::vector<std::string> NamesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(Utf8(entry.path().filename()));
        return names;
    }

    // Reads the area and saves all of it under the name typed.
    void SaveAll(const std::string& typed) {
        AnswerSaveDialog("ALL");
        ui.expectFileDialog(Utf8(folder / PathFromUtf8(typed)));
        Press(res::kReadUserDataButton);
    }

    std::filesystem::path folder;
};

TEST_P(FolderNamesTest, PointsAreSavedUnderTheNameTypedAndWrittenBack) {
    const Records records = MakeRecords(5);
    Seed(records);
    SaveAll(GetParam().typedName);

    const std::string name = std::string(GetParam().typedName) + ".txt";
    EXPECT_EQ(NamesInFolder(), std::vector<std::string>{name});
    const std::filesystem::path saved = folder / PathFromUtf8(name);
    const std::string text = ReadFileBytes(saved);
    EXPECT_NE(text.find("; Points : 5 \n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - RecordLines(records).size()), RecordLines(records));
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Saved 5 user points to " + Utf8(saved));
    EXPECT_TRUE(ui.boxes().empty());

    // The saved file, picked in the open dialog, into an emptied area.
    Seed({});
    ui.expectFileDialog(Utf8(saved));
    Press(res::kWriteUserDataButton);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(StoredRecords(), records);
}

TEST_P(FolderNamesTest, FailedSaveNamesThePathAndTheSystemsReason) {
    Seed(MakeRecords(2));
    // A file of that name there already: left as it was.
    const std::filesystem::path existing = folder / PathFromUtf8(std::string(GetParam().typedName) + ".txt");
    WriteFileBytes(existing, "the user's own notes\n");
    ui.expectBox("The file " + Utf8(existing) + " exists already. Nothing was saved.");
    SaveAll(GetParam().typedName);
    EXPECT_EQ(ReadFileBytes(existing), "the user's own notes\n");

    // A folder that is not there (gone since the dialog showed it).
    const std::filesystem::path missing = folder / PathFromUtf8(GetParam().folder) / PathFromUtf8("points.txt");
#ifdef _WIN32
    const std::uint32_t missingFolder = 3;
#else
    const std::uint32_t missingFolder = ENOENT;
#endif
    ui.expectBox(FileErrorText("Error creating file.", Utf8(missing), missingFolder));
    AnswerSaveDialog("ALL");
    ui.expectFileDialog(Utf8(missing));
    Press(res::kReadUserDataButton);

    ExpectErrorBoxes(2);
    EXPECT_EQ(NamesInFolder().size(), 1u);
}

TEST_P(FolderNamesTest, FileThatCannotBeOpenedIsNamedAndNothingIsWritten) {
    Seed(MakeRecords(2));
    const std::string missing = Utf8(folder / PathFromUtf8(std::string(GetParam().typedName) + ".txt"));
    ui.expectFileDialog(missing);
    ui.expectBox(FileErrorText("Error opening file.", missing, plat::kErrorFileNotFound));
    Press(res::kWriteUserDataButton);
    ExpectErrorBoxes(1);
    EXPECT_EQ(CommandCodes(device->reports()), std::vector<std::uint8_t>{vz::CMD_READ});  // the count only
    EXPECT_EQ(StoredRecords(), MakeRecords(2));
}

INSTANTIATE_TEST_SUITE_P(Scripts, FolderNamesTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.label; });

}  // namespace
}  // namespace vztest
