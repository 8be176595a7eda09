// The scripted user interface's own logic: what it answers, what it records
// and where it fails a test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/scripted/scripted_ui.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"

namespace {

using scripted::Ui;

// Message numbers above kMsgUser, so they cannot be taken for the platform's own messages;
// RecordingProc answers kMsgA by posting kMsgFollowUp, which lets the pump test see messages
// posted during delivery.
constexpr std::uint32_t kMsgA = plat::kMsgUser + 1;
constexpr std::uint32_t kMsgB = plat::kMsgUser + 2;
constexpr std::uint32_t kMsgFollowUp = plat::kMsgUser + 3;

// One call that reached RecordingProc; the defaulted == lets a test compare the whole log against
// an expected vector in one step.
struct Received {
    plat::WindowHandle dialog;
    std::uint32_t message;
    std::uintptr_t wParam;
    bool operator==(const Received&) const = default;
};
// Global because RecordingProc is passed as a plain function with no context pointer; SetUp clears
// it, and tests clear it again after openDialog when only later messages matter.
std::vector<Received> received;

// Logs what it gets; kMsgA posts a follow-up, command 1022 ends the dialog
// with the number typed into 1020.
std::intptr_t RecordingProc(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t) {
    received.push_back({dialog, message, wParam});
    if (message == kMsgA) plat::PostDialogMessage(dialog, kMsgFollowUp, wParam, 0);
    // An 8-byte buffer gives atoi at most 7 characters; with "42" typed in, the dialog ends with
    // 42, which RunModalDialog then returns.
    if (message == plat::kMsgCommand && wParam == res::kSaveAsButton) {
        char buf[8];
        plat::GetDialogItemText(dialog, res::kNumberEdit, buf, sizeof buf);
        plat::EndDialog(dialog, std::atoi(buf));
    }
    return 1;
}

// Ui::instance() is one object shared by every test, so SetUp resets it and the log before each
// test to keep one test's dialogs, boxes and expectations out of the next.
class ScriptedUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui.reset();
        received.clear();
    }
    Ui& ui = Ui::instance();
};

// The script registered for the save dialog runs while that dialog is open: it checks the
// template's text, types 42 and presses the save button. The owner dialog is dialogs[0] and the
// modal one dialogs[1]; the modal's init message is the second log entry and carries wParam 0, not
// the 7 passed in.
TEST_F(ScriptedUiTest, ModalDialogRunsItsScriptAndReturnsTheEndResult) {
    auto owner = ui.openDialog(res::kMainDialog, RecordingProc);
    ui.onModalDialog(res::kSaveUserDataDialog, [&](plat::WindowHandle dlg) {
        EXPECT_EQ(ui.text(dlg, res::kTotalPointsText), "Total User Points");  // from the template
        ui.setText(dlg, res::kNumberEdit, "42");
        ui.command(dlg, res::kSaveAsButton);
    });
    EXPECT_EQ(plat::RunModalDialog(nullptr, res::kSaveUserDataDialog, owner, RecordingProc, 7), 42);

    auto dialogs = ui.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].templateId, res::kSaveUserDataDialog);
    EXPECT_EQ(dialogs[1].owner, owner);
    EXPECT_TRUE(ui.ended(dialogs[1].handle));
    EXPECT_EQ(ui.mainDialog(), owner);
    EXPECT_EQ(received.at(1), (Received{dialogs[1].handle, plat::kMsgInitDialog, 0}));
}

// With no script registered, nothing ends the dialog: RunModalDialog reports a non-fatal failure
// naming the template and returns -1, and the dialog is still marked ended. An unknown template
// also returns -1.
TEST_F(ScriptedUiTest, ModalDialogLeftOpenOrUnknownFailsTheTest) {
    std::intptr_t result = 0;
    EXPECT_NONFATAL_FAILURE(
        result = plat::RunModalDialog(nullptr, res::kSaveUserDataDialog, nullptr, RecordingProc, 0),
        "dialog 116 left open");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ui.ended(ui.dialogs().at(0).handle));  // its posted messages are dropped from now on

    EXPECT_NONFATAL_FAILURE(result = plat::RunModalDialog(nullptr, 999, nullptr, RecordingProc, 0),
                            "no dialog template 999");
    EXPECT_EQ(result, -1);
}

// Expected boxes are matched in order by text. The hook already sees the first box recorded. The
// unexpected box fails the test, is answered Cancel and leaves "second" waiting. "second" then
// gets its scripted Cancel, and "third" finds no expectation left. All four boxes are recorded,
// failing ones included.
TEST_F(ScriptedUiTest, BoxesAnswerInOrderAndAnUnexpectedOneFailsWithCancel) {
    ui.expectBox("first", plat::kAnswerOk);
    ui.expectBox("second", plat::kAnswerCancel);
    std::size_t boxesSeenByHook = 0;
    ui.onBox([&](const Ui::Box& box) {
        boxesSeenByHook = ui.boxes().size();  // the mutex is free while the box is open
        EXPECT_FALSE(box.text.empty());
    });

    EXPECT_EQ(plat::ShowMessageBox(nullptr, "first", "Error", plat::kBoxIconExclamation), plat::kAnswerOk);
    EXPECT_EQ(boxesSeenByHook, 1u);
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = plat::ShowMessageBox(nullptr, "surprise", "Oops", plat::kBoxOk),
                            "\"surprise\" titled \"Oops\", expected \"second\"");
    EXPECT_EQ(answer, plat::kAnswerCancel);
    EXPECT_EQ(ui.pendingExpectations(), std::vector<std::string>{"second"});  // still waiting for it
    EXPECT_EQ(plat::ShowMessageBox(nullptr, "second", "Q", plat::kBoxOkCancel), plat::kAnswerCancel);
    EXPECT_NONFATAL_FAILURE(answer = plat::ShowMessageBox(nullptr, "third", "T", plat::kBoxOk), "none expected");
    EXPECT_EQ(answer, plat::kAnswerCancel);

    auto boxes = ui.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].flags, plat::kBoxIconExclamation);
    EXPECT_EQ(boxes[0].owner, nullptr);
}

// The worker shows its box about 20 ms later, well inside the 5000 ms wait. The last wait asks for
// a second box that never comes, so it returns false after 10 ms.
TEST_F(ScriptedUiTest, WaitForBoxesSeesABoxOfAnotherThread) {
    ui.expectBox("from the worker");
    std::thread worker([] {
        plat::Sleep(20);
        plat::ShowMessageBox(nullptr, "from the worker", "Error", plat::kBoxOk);
    });
    EXPECT_TRUE(ui.waitForBoxes(1, 5000));
    worker.join();
    EXPECT_FALSE(ui.waitForBoxes(2, 10));
}

// chosen is the scripted answer; path, title and extensionOffset are what the request must hold
// afterwards.
struct FileCase {
    bool save;
    const char* defaultExtension;
    const char* chosen;
    const char* path;
    const char* title;
    std::uint16_t extensionOffset;
};

// Gives each parameter a readable name in test output instead of raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << (c.save ? "save " : "open ") << c.chosen; }

class FileDialogAnswer : public ScriptedUiTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileDialogAnswer, FillsPathTitleAndExtensionOffset) {
    const FileCase& c = GetParam();
    ui.expectFileDialog(c.chosen);
    char path[32] = "";
    char title[32] = "";
    // The offset starts at 999, so a test passes only if the dialog overwrites it.
    plat::FileDialogRequest request{nullptr, "", c.defaultExtension, path, sizeof path, title, sizeof title, 999};
    EXPECT_TRUE(c.save ? plat::ShowSaveFileDialog(&request) : plat::ShowOpenFileDialog(&request));
    EXPECT_STREQ(path, c.path);
    EXPECT_STREQ(title, c.title);
    EXPECT_EQ(request.extensionOffset, c.extensionOffset);
}

// extensionOffset indexes the full path just after the last dot of the file name, or the name's
// end if it has none. "/d/points.txt2" has its dot at 9, giving 10. In "a.b/c" the dot sits in the
// folder, so the offset is the length 5. Saving "C:\\d.x\\pts" with "txt" appends ".txt", whose
// dot is at 10, giving 11, so a backslash also separates folders. "pts.TXT" gets no second
// extension. Open never appends the default extension.
INSTANTIATE_TEST_SUITE_P(
    Names, FileDialogAnswer,
    ::testing::Values(FileCase{false, nullptr, "points", "points", "points", 6},
                      FileCase{false, nullptr, "/d/points.txt2", "/d/points.txt2", "points.txt2", 10},
                      FileCase{false, nullptr, "a.b/c", "a.b/c", "c", 5},
                      FileCase{false, "txt", "a.b/c", "a.b/c", "c", 5},  // open: no default extension
                      FileCase{true, "txt", "a.b/c", "a.b/c.txt", "c.txt", 6},
                      FileCase{true, "txt", "C:\\d.x\\pts", "C:\\d.x\\pts.txt", "pts.txt", 11},
                      FileCase{true, "txt", "pts.TXT", "pts.TXT", "pts.TXT", 4},
                      FileCase{true, nullptr, "pts", "pts", "pts", 3}));

// Three dialogs: the nullopt answer cancels and leaves "start" untouched, the 29-character name
// does not fit 16 bytes and fails, and the save dialog has no expectation left. Each of the three
// is recorded.
TEST_F(ScriptedUiTest, FileDialogRecordsTheRequestAndFailsWhenUnexpectedOrTooLong) {
    ui.expectFileDialog(std::nullopt);
    ui.expectFileDialog("a-name-that-is-longer-than-16");
    char path[16] = "start";
    const char filter[] = "Database File (*.MDB)\0*.MDB\0All\0*.*\0";
    // A made-up handle, used here only to check that the dialog records the owner as given.
    auto owner = reinterpret_cast<plat::WindowHandle>(0x40);
    plat::FileDialogRequest request{owner, filter, nullptr, path, sizeof path, nullptr, 0, 0};

    EXPECT_FALSE(plat::ShowOpenFileDialog(&request));  // cancelled
    EXPECT_STREQ(path, "start");
    bool chosen = true;
    EXPECT_NONFATAL_FAILURE(chosen = plat::ShowOpenFileDialog(&request), "does not fit");
    EXPECT_FALSE(chosen);
    EXPECT_NONFATAL_FAILURE(chosen = plat::ShowSaveFileDialog(&request), "unexpected save file dialog");
    EXPECT_FALSE(chosen);

    auto dialogs = ui.fileDialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_FALSE(dialogs[0].save);
    // The filter's NUL-separated pairs come back as separate strings; the final double NUL ends
    // the list.
    EXPECT_EQ(dialogs[0].filter, (std::vector<std::string>{"Database File (*.MDB)", "*.MDB", "All", "*.*"}));
    EXPECT_EQ(dialogs[0].defaultExtension, "");
    EXPECT_EQ(dialogs[0].owner, owner);
    EXPECT_EQ(dialogs[0].initialPath, "start");
    EXPECT_TRUE(dialogs[2].save);
}

TEST_F(ScriptedUiTest, ControlsRecordChangesAndMissingOnesAreCounted) {
    auto dlg = ui.openDialog(res::kMainDialog, RecordingProc);
    plat::SetDialogItemText(dlg, res::kStatusText, "one");
    plat::SetDialogItemText(dlg, res::kStatusText, "two");
    plat::EnableDialogItem(dlg, res::kReadUserDataButton, false);
    plat::WindowHandle bar = plat::GetDialogItem(dlg, res::kProgressBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(plat::GetDialogItem(dlg, res::kProgressBar), bar);
    plat::SetProgressPosition(bar, 40);
    plat::SetProgressPosition(bar, 150);  // kept as given: a test must see a wrong value

    EXPECT_EQ(ui.text(dlg, res::kStatusText), "two");
    EXPECT_EQ(ui.textHistory(dlg, res::kStatusText), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(ui.enabled(dlg, res::kReadUserDataButton));
    EXPECT_TRUE(ui.enabled(dlg, res::kWriteUserDataButton));
    EXPECT_EQ(ui.progressHistory(dlg, res::kProgressBar), (std::vector<int>{40, 150}));

    // Controls that template 101 lacks.
    constexpr int kAbsentBar = 1098, kAbsentText = 1099;
    // An id the template lacks gives a null handle. Calls on it are logged as Ui::kNoControl, and
    // calls by dialog and id are logged by their id, in call order.
    plat::WindowHandle absent = plat::GetDialogItem(dlg, kAbsentBar);
    EXPECT_EQ(absent, nullptr);
    plat::SetProgressRange(absent, 0, 100);
    plat::SetDialogItemText(dlg, res::kListenerText, "hello");
    char buf[4] = "xyz";
    plat::GetDialogItemText(dlg, kAbsentText, buf, sizeof buf);
    // Reading a missing control leaves an empty string, not the old "xyz".
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ui.missingControlCalls(), (std::vector<int>{Ui::kNoControl, res::kListenerText, kAbsentText}));
}

TEST_F(ScriptedUiTest, GetDialogItemTextCutsToTheBuffer) {
    auto dlg = ui.openDialog(res::kSaveUserDataDialog, RecordingProc);
    ui.setText(dlg, res::kNumberEdit, "ALL");
    char buf[3] = {'?', '?', '?'};
    // A 3-byte buffer holds two characters and the terminator, so "ALL" comes back as "AL"; a size
    // of 0 writes nothing at all.
    plat::GetDialogItemText(dlg, res::kNumberEdit, buf, 3);
    EXPECT_STREQ(buf, "AL");
    plat::GetDialogItemText(dlg, res::kNumberEdit, buf, 0);
    EXPECT_STREQ(buf, "AL");  // untouched
}

TEST_F(ScriptedUiTest, PumpDeliversInOrderIncludingFollowUpsAndDropsEndedDialogs) {
    auto main = ui.openDialog(res::kMainDialog, RecordingProc);
    auto other = ui.openDialog(res::kSaveUserDataDialog, RecordingProc);
    received.clear();
    plat::PostDialogMessage(main, kMsgA, 1, 0);
    plat::PostDialogMessage(other, kMsgB, 2, 0);
    plat::PostDialogMessage(main, kMsgB, 3, 0);
    EXPECT_EQ(ui.postedCount(), 3u);
    // Posted messages are delivered in order across dialogs; the follow-up posted while kMsgA is
    // handled joins the back of the queue and goes out in the same pump, so 3 posted become 4
    // delivered.
    EXPECT_EQ(ui.pumpPosted(), 4);
    EXPECT_EQ(received, (std::vector<Received>{{main, kMsgA, 1}, {other, kMsgB, 2}, {main, kMsgB, 3},
                                               {main, kMsgFollowUp, 1}}));

    received.clear();
    plat::PostDialogMessage(other, kMsgB, 4, 0);
    // Ending the dialog drops its pending kMsgB, so only the device-change notice, delivered to
    // the main dialog, is pumped.
    plat::EndDialog(other, 0);
    plat::NotifyDeviceChange();
    EXPECT_EQ(ui.pumpPosted(), 1);
    EXPECT_EQ(received, (std::vector<Received>{{main, plat::kMsgDeviceChange, 0x0007}}));
    EXPECT_EQ(ui.postedCount(), 0u);
}

TEST_F(ScriptedUiTest, PumpUntilDeliversWhatAnotherThreadPosts) {
    auto main = ui.openDialog(res::kMainDialog, RecordingProc);
    received.clear();
    std::thread listener([main] {
        plat::Sleep(20);
        plat::PostDialogMessage(main, kMsgB, 9, 0);
    });
    // pumpUntil delivers posted messages while it waits for the condition, so the listener's
    // message reaches RecordingProc within the 5000 ms; the second call times out because no
    // second message comes.
    EXPECT_TRUE(ui.pumpUntil([] { return !received.empty(); }, 5000));
    listener.join();
    EXPECT_EQ(received.at(0), (Received{main, kMsgB, 9}));
    EXPECT_FALSE(ui.pumpUntil([] { return received.size() > 1; }, 10));
}

}  // namespace
