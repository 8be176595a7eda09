// The console's file dialog: the type a command line asks of it (--csv-style
// poi) is the one chosen, in English or as the owner's language lists it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/console_ui.h"
#include "platform/ui.h"

namespace {

// Never another type saved as if it had been asked for: without the type
// the dialog is cancelled, with a word.
TEST(ConsoleFileDialog, TheTypeAskedForIsChosenOrTheDialogSaysWhy) {
    const char filter[] = "CSV (*.csv)\0*.csv\0POI CSV (*.csv)\0*.csv\0\0";
    const char other[] = "CSV (*.csv)\0*.csv\0OV2 (*.ov2)\0*.ov2\0\0";
    struct Case {
        const char* filter;
        bool chosen;
        std::uint32_t index;
    } cases[] = {{filter, true, 2}, {other, false, 0}};
    for (const Case& c : cases) {
        console::Answers answers;
        answers.filePath = "points.csv";
        answers.fileType = "POI CSV";
        console::configure(answers);
        char path[64] = "", title[64] = "";
        plat::FileDialogRequest request{};
        request.filter = c.filter;
        request.path = path;
        request.pathSize = sizeof path;
        request.fileTitle = title;
        request.fileTitleSize = sizeof title;
        testing::internal::CaptureStderr();
        const bool chosen = plat::ShowSaveFileDialog(&request);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(request.filterIndex, c.index);
        EXPECT_EQ(console::outcome().errors, c.chosen ? 0 : 1);
        if (!c.chosen) {
            EXPECT_NE(err.find("offers no type POI CSV; nothing was chosen."), std::string::npos) << err;
        }
    }
}

}  // namespace
