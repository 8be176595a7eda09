// Every way an owner can call a job off, through the main dialog's buttons:
// nothing on screen afterwards may read as a job done.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "resources/resource_ids.h"
#include "tests/userpoints/user_point_fixture.h"

namespace vztest {
namespace {

// Shown after a file is picked and before its version question, in both the firmware case and the
// database case.
const char* const kRemark =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
// Written to disk by pick, so the file dialog returns a real file and the firmware job gets as far
// as its version question.
const char* const kFirmwareHex = ":0100000012ED\n:027FFE0002314E\n:00000001FF\n";
// Database file contents, used the same way for the System Data job.
const char* const kDatabaseText = "00112233081231235959\n480409C048DF64660A3C\n";

// One way of calling a job off: a label for the trace, the main dialog button that starts the job,
// the scripted answers, and the exact status text when it is known.
struct CancelCase {
    const char* what;
    int button;
    // Scripts the owner's answers; files go into the folder given.
    std::function<void(scripted::Ui&, const TempFolder&)> script;
    // What the status line says instead, when the job gets that far.
    std::optional<std::string> status;
};

using CancelPathsTest = UserPointTest;

TEST_F(CancelPathsTest, NoControlShowsSuccessAfterACancel) {
    // Builds a script that writes the named file into the folder and has the next file dialog
    // return its path. Cases then add further expectations after it.
    auto pick = [](const std::string& name, const std::string& bytes) {
        return [name, bytes](scripted::Ui& owner, const TempFolder& folder) {
            WriteFileBytes(folder / name, bytes);
            owner.expectFileDialog(Utf8(folder / name));
        };
    };
    const CancelCase cases[] = {
        {"firmware: file dialog cancelled", res::kFirmwareButton,
         [](scripted::Ui& owner, const TempFolder&) { owner.expectFileDialog(std::nullopt); }, std::nullopt},
        {"firmware: version question cancelled", res::kFirmwareButton,
         [pick](scripted::Ui& owner, const TempFolder& folder) {
             // A file has to be picked before the version question can be asked, so this case
             // starts with a pick.
             pick("fw.hex", kFirmwareHex)(owner, folder);
             owner.expectBox(kRemark);
             owner.expectBox("Loaded Software - VER:3.1 GERMAN", plat::kAnswerCancel);
         },
         "Software not sent !"},
        {"database: file dialog cancelled", res::kSystemDataButton,
         [](scripted::Ui& owner, const TempFolder&) { owner.expectFileDialog(std::nullopt); }, std::nullopt},
        {"database: version question cancelled", res::kSystemDataButton,
         [pick](scripted::Ui& owner, const TempFolder& folder) {
             pick("db.txt", kDatabaseText)(owner, folder);
             owner.expectBox(kRemark);
             owner.expectBox("System Data Version : 31/12/2008 - 23:59:59", plat::kAnswerCancel);
         },
         "System Data not sent !"},
        {"read: Save User Data As cancelled", res::kReadUserDataButton,
         [](scripted::Ui& owner, const TempFolder&) {
             // The handler is registered before the button is pressed, so it answers the modal
             // dialog from inside that dialog's loop.
             owner.onModalDialog(res::kSaveUserDataDialog,
                              [&owner](plat::WindowHandle d) { owner.command(d, res::kCancelButton); });
         },
         "Read, nothing saved !"},
        {"read: save file dialog cancelled", res::kReadUserDataButton,
         [](scripted::Ui& owner, const TempFolder&) {
             // Typing ALL and choosing Save As moves the job on to the save file dialog, which is
             // then cancelled below.
             owner.onModalDialog(res::kSaveUserDataDialog, [&owner](plat::WindowHandle d) {
                 owner.setText(d, res::kNumberEdit, "ALL");
                 owner.command(d, res::kSaveAsButton);
             });
             owner.expectFileDialog(std::nullopt);
         },
         "Read, nothing saved !"},
        {"write: file dialog cancelled", res::kWriteUserDataButton,
         [](scripted::Ui& owner, const TempFolder&) { owner.expectFileDialog(std::nullopt); }, "Nothing added !"},
        {"erase: question cancelled", res::kEraseUserDataButton,
         [](scripted::Ui& owner, const TempFolder&) {
             // The count of 3 comes from the three records seeded for every case.
             owner.expectBox("Delete ALL User Data ?\nAll 3 user points will be lost.", plat::kAnswerCancel);
         },
         "Nothing deleted !"},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh state, so nothing one cancelled job leaves behind can
        // affect the next.
        Restart();
        Seed(MakeRecords(3));
        // The answers are queued before the press, because the dialogs open while the button's job
        // is running.
        c.script(ui, temp);
        ui.command(dlg, c.button);
        // Waits until the worker thread handle is cleared, meaning the job has ended. A job that
        // never ends stops the case here.
        ASSERT_TRUE(ui.pumpUntil([] { return vz::g_app.hWorkerThread == nullptr; }, 20000));
        // Handles the messages the worker posted as it finished, so the controls show their final
        // state.
        ui.pumpPosted();

        const std::string status = ui.text(dlg, res::kStatusText);
        // No case may show a success word, whether or not an exact status is known for it.
        for (const char* word : {"Done", "Finished", "Saved", "Wrote"})
            EXPECT_EQ(status.find(word), std::string::npos) << status;
        // Cases that stop at the first file dialog carry no exact status and are checked only for
        // those words.
        if (c.status) {
            EXPECT_EQ(status, *c.status);
        }
        EXPECT_NE(ui.text(dlg, res::kSectorText), "ALL DONE !!");
        EXPECT_LT(ui.progressPosition(dlg, res::kProgressBar), 100);
        EXPECT_EQ(ui.text(dlg, res::kVersionText), "");
        EXPECT_EQ(ui.text(dlg, res::kLinkText), "KORVANTE is linked");
        // An unused expectation or a file dialog still waiting means the job took a different path
        // than the script.
        EXPECT_TRUE(ui.pendingExpectations().empty());
        EXPECT_EQ(ui.pendingFileDialogs(), 0u);
        // Removes the modal handler, so it cannot answer a dialog in the next case.
        ui.onModalDialog(res::kSaveUserDataDialog, nullptr);
    }
}

}  // namespace
}  // namespace vztest
