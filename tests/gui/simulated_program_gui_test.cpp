// The -sim program's window on the screen: "(simulated)" in its title and
// link text and its notice, each shown whole; and "Copy details" in the
// window's context menu. Run at 96 and at 144 DPI.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/start_up.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/state_folder.h"

namespace vzgui {
namespace {

// Every line the label wraps its text into is inside it.
void ExpectShownWhole(int id, const QString& text) {
    auto* label = Control<QLabel>(res::kMainDialog, id);
    // ASSERT_NE returns from this helper only, so a missing label fails the test before the null
    // pointer is used.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    // heightForWidth gives the height the label's wrapped text needs at its present content width;
    // if that is more than the content height, the lower lines are clipped.
    EXPECT_LE(label->heightForWidth(label->contentsRect().width()), label->contentsRect().height())
        << text.toStdString() << " is cut off";
}

bool ShowsLinkText(const QString& text) { return ControlText(res::kMainDialog, res::kLinkText) == text; }

// Null when no popup is open, or when the open popup is not a QMenu, since qobject_cast then
// yields null.
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Null-safe on the menu, so a condition can pass OpenMenu() straight in; the comparison takes the
// text with its & mnemonic, hence "Copy &details" at the callers.
QAction* MenuItem(QMenu* menu, const QString& text) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

class SimulatedProgramGuiTest : public GuiTest {
protected:
    // A fixture member, so gtest makes a fresh one before each test and destroys it after.
    vztest::StateFolder state;
};

TEST_F(SimulatedProgramGuiTest, TheWindowSaysSimulatedAndShowsItWhole) {
    driver
        .when("linked at start", [] { return ShowsLinkText(QStringLiteral("KORVANTE is linked (simulated)")); },
              [] {
                  EXPECT_EQ(OpenDialog(res::kMainDialog)->windowTitle(), "Korvante PC software Ver 3.1 (simulated)");
                  ExpectShownWhole(res::kLinkText, "KORVANTE is linked (simulated)");
                  ExpectShownWhole(res::kFooterText, "Simulated VUZUZOD: no real VUZUZOD is being touched.");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kModeText), "USER DATA MODE");
              })
        .exitProgram();
    // The simulated program's id selects the "(simulated)" texts checked above; exit code 0 means
    // the program ended normally after exitProgram.
    EXPECT_EQ(driver.run(vz::kSimulatedToolboxProgram), 0);
}

// The same checks under the real program's id: the title carries no suffix and the footer holds
// the web address instead of the notice.
TEST_F(SimulatedProgramGuiTest, TheRealProgramKeepsItsTexts) {
    driver
        .when("linked at start", [] { return ShowsLinkText(kLinked); },
              [] {
                  EXPECT_EQ(OpenDialog(res::kMainDialog)->windowTitle(), "Korvante PC software Ver 3.1");
                  ExpectShownWhole(res::kFooterText, "www.korvante.example");
              })
        .exitProgram();
    EXPECT_EQ(driver.run(vz::kToolboxProgram), 0);
}

TEST_F(SimulatedProgramGuiTest, CopyDetailsFromTheWindowsMenuPutsTheLastJobOnTheClipboard) {
    // Cleared first, so the later wait for non-empty clipboard text can be met only by the copy
    // made from the menu.
    QGuiApplication::clipboard()->clear();
    driver
        .when("linked at start",
              [] {
                  // The erase button is clicked only once the link text shows and the simulated
                  // bus also holds at least one pending read.
                  return ShowsLinkText(QStringLiteral("KORVANTE is linked (simulated)")) &&
                         sim::Bus::instance().pendingReadCount() >= 1;
              },
              [] {})
        .clickWhenEnabled(res::kMainDialog, res::kEraseUserDataButton)
        .answerBox("Delete ALL User Data ?\nAll 5 user points will be lost.", "Delete User Data",
                   QMessageBox::Question, true, QMessageBox::Cancel)
        .when("the job's end", [] { return ControlText(res::kMainDialog, res::kStatusText) == "Nothing deleted !"; },
              [] {
                  // A right click on the window's background, as the user makes it.
                  QDialog* dialog = OpenDialog(res::kMainDialog);
                  // Two pixels in from the left and bottom edges; the event carries both this
                  // local point and its screen position from mapToGlobal.
                  const QPoint at(2, dialog->height() - 2);
                  // Posted rather than sent, so this action returns and the menu opens from the
                  // event loop, where the next condition finds it.
                  QCoreApplication::postEvent(
                      dialog, new QContextMenuEvent(QContextMenuEvent::Mouse, at, dialog->mapToGlobal(at)));
              })
        .when("the window's menu", [] { return MenuItem(OpenMenu(), QStringLiteral("Copy &details")) != nullptr; },
              [] {
                  QMenu* menu = OpenMenu();
                  // A left click at the centre of the item's rectangle inside the menu, as a mouse
                  // would make it.
                  QTest::mouseClick(menu, Qt::LeftButton, {},
                                    menu->actionGeometry(MenuItem(menu, QStringLiteral("Copy &details"))).center());
              })
        .when("the details on the clipboard", [] { return !QGuiApplication::clipboard()->text().isEmpty(); },
              [] {
                  const QString details = QGuiApplication::clipboard()->text();
                  // The header comes first, then the job, the box's title and question, the answer
                  // given, and the outcome with the status it left.
                  EXPECT_TRUE(details.startsWith("vuzuzod-toolbox-sim, Korvante PC software Ver 3.1 (simulated "
                                                 "VUZUZOD)\nSystem: "))
                      << details.toStdString();
                  EXPECT_TRUE(details.contains("Job: Erase All User Data")) << details.toStdString();
                  EXPECT_TRUE(details.contains("Box \"Delete User Data\": Delete ALL User Data ?\n"));
                  EXPECT_TRUE(details.contains("Answer: Cancel\n"));
                  EXPECT_TRUE(details.contains("Outcome: Erase All User Data ended, status \"Nothing deleted !\""));
              })
        .exitProgram();
    EXPECT_EQ(driver.run(vz::kSimulatedToolboxProgram), 0);
}

}  // namespace
}  // namespace vzgui
