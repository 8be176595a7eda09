// Calls from other threads are carried out on the GUI thread while it stays
// responsive; a wait for a thread carries them out without delivering the
// dialog's posted messages; EXIT ends a running database job promptly.
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

bool ShowsLink(const QString& text) { return ControlText(res::kMainDialog, res::kLinkText) == text; }

using ThreadsGuiTest = GuiTest;

TEST_F(ThreadsGuiTest, WorkerCallsRunOnTheGuiThreadWhileItStaysResponsive) {
    std::thread worker;
    std::atomic<int> answer{0};
    std::atomic<bool> returned{false};
    char readBack[64] = {};
    driver
        .when("main dialog", LinkSettled,
              [&] {
                  worker = std::thread([&] {
                      plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText, "set by a worker");
                      plat::GetDialogItemText(vz::g_app.hDlg, res::kStatusText, readBack, sizeof readBack);
                      answer = plat::ShowMessageBox(vz::g_app.hDlg, "Asked by a worker", "Worker",
                                                    plat::kBoxOkCancel | plat::kBoxIconQuestion);
                      returned = true;
                  });
              })
        .when("the worker's box", [] { return OpenBox() && OpenBox()->text() == "Asked by a worker"; },
              [&] {
                  EXPECT_EQ(OpenBox()->thread(), QThread::currentThread());
                  EXPECT_EQ(std::string(readBack), "set by a worker");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kStatusText), "set by a worker");
                  EXPECT_FALSE(returned);
                  // While the worker waits, the dialog still handles what comes.
                  sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
              })
        .when("the unplug handled under the box", [] { return ShowsLink(kUnlinked); },
              [&] {
                  EXPECT_FALSE(returned);
                  Click(OpenBox()->button(QMessageBox::Cancel));
              })
        .when("the worker's answer", [&] { return returned.load(); },
              [&] {
                  worker.join();
                  EXPECT_EQ(answer, plat::kAnswerCancel);
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    if (worker.joinable()) worker.join();
}

// A worker's status and bar updates do not wait for a busy GUI thread (a
// report that waited for a repaint could miss its frame on the bus), and
// they land in the order the worker made them.
TEST_F(ThreadsGuiTest, WorkerUpdatesDoNotWaitForABusyGuiThreadAndLandInOrder) {
    std::thread worker;
    std::atomic<bool> posted{false};
    std::atomic<bool> returned{false};
    char readBack[64] = {};
    driver
        .when("main dialog", LinkSettled,
              [&] {
                  worker = std::thread([&] {
                      for (int i = 0; i <= 10; ++i) {
                          plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText,
                                                  ("update " + std::to_string(i)).c_str());
                          plat::SetProgressPosition(vz::g_app.hProgress, i * 10);
                      }
                      posted = true;
                      // Carried out after every update before it.
                      plat::GetDialogItemText(vz::g_app.hDlg, res::kStatusText, readBack, sizeof readBack);
                      returned = true;
                  });
                  // The GUI thread stays busy here, handling no event.
                  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                  while (!posted && std::chrono::steady_clock::now() < giveUp)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  EXPECT_TRUE(posted);
                  EXPECT_NE(ControlText(res::kMainDialog, res::kStatusText), "update 10");
              })
        .when("the updates carried out", [&] { return returned.load(); },
              [&] {
                  worker.join();
                  EXPECT_EQ(std::string(readBack), "update 10");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kStatusText), "update 10");
                  EXPECT_EQ(Control<QProgressBar>(res::kMainDialog, res::kProgressBar)->value(), 100);
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    if (worker.joinable()) worker.join();
}

std::uint32_t AskFromThread(void*) {
    plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText, "carried out during the wait");
    // A box runs a modal loop of its own on the GUI thread, in the middle of the wait.
    plat::ShowMessageBox(vz::g_app.hDlg, "Asked during the wait", "Worker", plat::kBoxOk);
    return 7;
}

TEST_F(ThreadsGuiTest, WaitingForAThreadServesItsCallsButHoldsPostedMessages) {
    driver
        .when("main dialog", LinkSettled,
              [] {
                  // The unplug posts a device change; the wait must not deliver it.
                  sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
                  plat::ThreadHandle thread = plat::StartThread(AskFromThread, nullptr);
                  ASSERT_NE(thread, nullptr);
                  EXPECT_EQ(plat::WaitForThreadOnDialog(thread, 5000), 0u);
                  std::uint32_t exitCode = 0;
                  EXPECT_TRUE(plat::GetThreadExitCode(thread, &exitCode));
                  EXPECT_EQ(exitCode, 7u);
                  plat::CloseThread(thread);
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kStatusText), "carried out during the wait");
                  EXPECT_TRUE(ShowsLink(kLinked));
              })
        .when("the thread's box, during the wait", [] { return OpenBox() != nullptr; },
              [] {
                  EXPECT_EQ(OpenBox()->text(), "Asked during the wait");
                  // The device change waits even while the box's loop runs.
                  QTest::qWait(20);
                  EXPECT_TRUE(ShowsLink(kLinked));
                  Click(OpenBox()->button(QMessageBox::Ok));
              })
        .when("the device change delivered after the wait", [] { return ShowsLink(kUnlinked); }, [] {})
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

const char kDatabaseText[] =
    "00112233081231235959\n"
    "480409C048DF64660A3C\n"
    "C80409C048DF64660A3C\n"
    "4818B8C0C6504B51023C\n";

TEST_F(ThreadsGuiTest, ExitDuringADatabaseJobEndsPromptly) {
    const std::string path = file("points.txt");
    WriteFile(path, kDatabaseText);
    // Slow enough that the download is surely still running at EXIT.
    device->setReportLatency(std::chrono::milliseconds(2));
    std::chrono::steady_clock::time_point exitAt;
    driver.clickWhenEnabled(res::kMainDialog, res::kSystemDataButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen,
                    {"Database File (*.MDB)", "All (*)"})
        .answerBox("Please do NOT unplug the USB cable until the message <Finished!> appears in the display.",
                   "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
        .answerBox("System Data Version : 31/12/2008 - 23:59:59", "Upgrade System Data", QMessageBox::Information,
                   true)
        .when("the download under way",
              [] { return ControlText(res::kMainDialog, res::kStatusText).startsWith("Downloading System Data..."); },
              [&] {
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kVersionText),
                            "System Data Version : 31/12/2008 - 23:59:59");
                  EXPECT_FALSE(Control(res::kMainDialog, res::kSystemDataButton)->isEnabled());
                  exitAt = std::chrono::steady_clock::now();
                  Click(Control<QAbstractButton>(res::kMainDialog, res::kExitButton));
              })
        .answerBox("The System Data download is still running.\nStop it and exit? The VUZUZOD would then need the "
                   "whole download again.",
                   "Exit", QMessageBox::Warning, true, QMessageBox::Ok)
        .answerBox("The System Data download was stopped.\nThe VUZUZOD needs the whole download again: re-plug it "
                   "and press System Data.",
                   "Error", QMessageBox::Warning, true, QMessageBox::Ok);
    EXPECT_EQ(driver.run(), 0);
    auto took = std::chrono::steady_clock::now() - exitAt;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(vz::g_app.hWorkerThread, nullptr);
    // The job stopped part-way: far fewer reports than seven whole sectors take.
    EXPECT_LT(device->reports().size(), 7u * 522u);
    EXPECT_GT(device->reports().size(), 0u);
}

}  // namespace
}  // namespace vzgui
