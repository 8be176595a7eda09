// The dialog's save of user points onto FAT and exFAT sticks, mounted
// through FUSE by the test: the whole file or a message and nothing, never
// over a file there, never a temporary file left.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/support/mounted_image.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

class SaveOnSticksTest : public UserPointTest, public ::testing::WithParamInterface<ImageKind> {
protected:
    void SaveAllTo(const std::string& path) {
        AnswerSaveDialog("ALL");
        ui.expectFileDialog(path);
        Press(res::kReadUserDataButton);
    }
};

TEST_P(SaveOnSticksTest, SavedWholeAndNeverOverAFileThere) {
    MountedImage stick(GetParam());
    if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
    const Records records = MakeRecords(5);
    Seed(records);

    const std::string saved = (stick.folder() / "points.txt").string();
    SaveAllTo(saved);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(ui.text(dlg, res::kStatusText), "Saved 5 user points to " + saved);
    const std::string text = ReadFileBytes(saved);
    EXPECT_EQ(text.substr(text.size() - RecordLines(records).size()), RecordLines(records));

    // Saved again under a name taken: refused, the file there kept.
    ui.expectBox("The file " + saved + " exists already. Nothing was saved.");
    SaveAllTo(saved);
    ExpectErrorBoxes(1);
    EXPECT_EQ(ReadFileBytes(saved), text);
    EXPECT_EQ(stick.names(), std::vector<std::string>{"points.txt"});
}

TEST_P(SaveOnSticksTest, FullOrReadOnlyShowsWhyAndKeepsNothing) {
    Seed(MakeRecords(5));
    {
        MountedImage stick(GetParam());
        if (!stick.whyNot().empty()) GTEST_SKIP() << stick.whyNot();
        stick.fill("filler");
        const std::string path = (stick.folder() / "points.txt").string();
        // Each file system's own word for no room.
        const std::uint32_t noRoom = GetParam() == ImageKind::Fat ? EPERM : ENOSPC;
        ui.expectBox(FileErrorText("Error writing file.", path, noRoom));
        SaveAllTo(path);
        ExpectErrorBoxes(1);
        EXPECT_EQ(stick.names(), std::vector<std::string>{"filler"});
    }
    MountedImage readOnly(GetParam(), true);
    if (!readOnly.whyNot().empty()) GTEST_SKIP() << readOnly.whyNot();
    const std::string path = (readOnly.folder() / "points.txt").string();
    ui.expectBox(FileErrorText("Error creating file.", path, EROFS));
    SaveAllTo(path);
    ExpectErrorBoxes(2);
    EXPECT_TRUE(readOnly.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Sticks, SaveOnSticksTest, ::testing::Values(ImageKind::Fat, ImageKind::Exfat),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                             return std::string(ImageKindName(param.param));
                         });

}  // namespace
}  // namespace vztest
