// The main dialog on the screen: its layout from the shared description,
// the link indicator through plug and unplug, the keys that must do
// nothing, the close box and the refusal of user point jobs in upgrade mode.
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/app_state.h"
#include "device/link_advice.h"
#include "programs/qt/replug_key.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

// These five buttons start jobs, and they are checked as enabled or disabled together.
constexpr int kJobButtons[] = {res::kFirmwareButton, res::kSystemDataButton, res::kReadUserDataButton,
                               res::kWriteUserDataButton, res::kEraseUserDataButton};

// Compares the link indicator's text with the fixture's kLinked or kUnlinked string.
bool ShowsLink(const QString& text) { return ControlText(res::kMainDialog, res::kLinkText) == text; }

void ExpectButtons(bool enabled) {
    // Streams the control id on failure, so the message names the button that is wrong.
    for (int id : kJobButtons) EXPECT_EQ(Control(res::kMainDialog, id)->isEnabled(), enabled) << "button " << id;
}

using DialogGuiTest = GuiTest;

TEST_F(DialogGuiTest, LinkIndicatorFollowsPlugAndUnplug) {
    // Declared outside the steps and captured by reference, so the second device is still held
    // after the step that plugs it.
    std::shared_ptr<sim::Vuzuzod> second;
    driver
        .when("linked at start", LinkSettled,
              [] {
                  QDialog* dialog = OpenDialog(res::kMainDialog);
                  EXPECT_EQ(dialog->windowTitle(), "Korvante PC software Ver 3.1");
                  EXPECT_FALSE(dialog->windowIcon().isNull());
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kModeText), "USER DATA MODE");
                  // The sample device's points, read as it linked, before any job.
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kPointGaugeText), "5 of 819 user points");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kStatusText), "");
                  ExpectButtons(true);
                  // The unplug ends this step and is what makes the next step's unlinked condition
                  // come true.
                  EXPECT_TRUE(sim::Bus::instance().unplug(sim::Bus::kDefaultPath));
              })
        .when("unlinked after the unplug", [] { return ShowsLink(kUnlinked); },
              [&] {
                  // With no device the mode text is empty and all five job buttons are disabled.
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kModeText), "");
                  ExpectButtons(false);
                  second = std::make_shared<sim::Vuzuzod>();
                  // The new device is put in upgrade mode before it is plugged. The next step must
                  // therefore show UPGRADE MODE and a gauge asking for a re-plug instead of a
                  // point count.
                  second->setModeCode(sim::Vuzuzod::kModeUpgrade);
                  sim::Bus::instance().plug(second);
              })
        .when("linked again after the plug", [] { return ShowsLink(kLinked); },
              [] {
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kModeText), "UPGRADE MODE");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kPointGaugeText), "Re-plug to read points");
                  // The job buttons stay enabled in upgrade mode; user point jobs are refused only
                  // when clicked, as tested further down.
                  ExpectButtons(true);
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    // Once run returns, the exit step has closed the main dialog.
    EXPECT_EQ(OpenDialog(res::kMainDialog), nullptr);
}

// The focus never starts on EXIT, where Space would end the program: on
// the first job button, or without a device on no control, where Space
// does nothing.
TEST_F(DialogGuiTest, FocusStartsOnTheFirstJobButtonOrOnNone) {
    driver
        .when("linked at start", LinkSettled,
              [] {
                  EXPECT_EQ(OpenDialog(res::kMainDialog)->focusWidget(),
                            Control(res::kMainDialog, res::kFirmwareButton));
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);

    // Unplugging before a second Driver starts lets the dialog open with no device at all.
    sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
    Driver unlinked;
    unlinked
        .when("unlinked at start", [] { return OpenDialog(res::kMainDialog) && ShowsLink(kUnlinked); },
              [] {
                  QDialog* dialog = OpenDialog(res::kMainDialog);
                  QWidget* focus = dialog->focusWidget();
                  // Either no widget has focus or the dialog itself does; neither case is the EXIT
                  // button.
                  EXPECT_TRUE(focus == nullptr || focus == dialog) << focus->objectName().toStdString();
                  // Space goes to whatever holds focus, or to the dialog when nothing does. The
                  // next step checks that the dialog is still open.
                  QTest::keyClick(focus ? focus : dialog, Qt::Key_Space);
              })
        .then("Space did nothing", [] { EXPECT_NE(OpenDialog(res::kMainDialog), nullptr); })
        .exitProgram();
    EXPECT_EQ(unlinked.run(), 0);
}

// Every control of both descriptions stands where its dialog units put it
// under the dialog's font, and the dialogs keep their size.
void ExpectLayout(int templateId) {
    const res::DialogTemplate* tmpl = res::FindDialogTemplate(templateId);
    QDialog* dialog = OpenDialog(templateId);
    ASSERT_NE(dialog, nullptr);
    const QFontMetrics metrics(dialog->font());
    // Dialog units follow the Windows rule. A horizontal unit is a quarter of the average width
    // over these 52 letters, and a vertical unit is an eighth of the font height.
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Hence units times letters over 208, which is 52 letters times 4. With letters at 312 pixels
    // (an average of 6), 100 units give 150 pixels.
    auto across = [&](int units) { return qRound(units * letters / 208.0); };
    // With a font height of 16 pixels, 8 units give 16 pixels.
    auto down = [&](int units) { return qRound(units * metrics.height() / 8.0); };

    // Size, minimum and maximum must all equal the described size, so the dialog cannot be
    // resized.
    const QSize size(across(tmpl->width), down(tmpl->height));
    EXPECT_EQ(dialog->size(), size);
    EXPECT_EQ(dialog->minimumSize(), size);
    EXPECT_EQ(dialog->maximumSize(), size);
    const QPoint screenCentre = dialog->screen()->availableGeometry().center();
    // Centred on the available screen area to within 4 pixels of summed x and y distance, which
    // allows for rounding.
    EXPECT_LE((dialog->geometry().center() - screenCentre).manhattanLength(), 4);
    EXPECT_EQ(dialog->font().pointSize(), tmpl->fontPoints);

    // Every control must be a direct child of the dialog, so a button drawn inside a group box is
    // not that box's child.
    QList<QWidget*> widgets = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < tmpl->controlCount; ++i) {
        const res::ControlTemplate& ct = tmpl->controls[i];
        QWidget* widget = nullptr;
        for (QWidget* w : widgets)
            if (w->property("templateIndex").toInt() == i && w->property("templateIndex").isValid()) widget = w;
        ASSERT_NE(widget, nullptr) << "control " << i << " of dialog " << templateId;
        // Controls with a negative id have no object name to check.
        if (ct.id >= 0) {
            EXPECT_EQ(widget->objectName(), QStringLiteral("ctl%1").arg(ct.id));
        }
        EXPECT_EQ(widget->pos(), QPoint(across(ct.x), down(ct.y))) << "control " << ct.id << " " << ct.text;
        if (ct.kind == res::ControlKind::Bitmap) {
            EXPECT_EQ(widget->size(), QSize(131, 21));  // the logo keeps its own size
        } else {
            EXPECT_EQ(widget->size(), QSize(across(ct.width), down(ct.height))) << "control " << ct.id;
        }
        if (ct.kind == res::ControlKind::StaticText) {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr);
            // A static text is right-aligned exactly when its style has the right-align bit.
            EXPECT_EQ(label->alignment().testFlag(Qt::AlignRight), (ct.style & res::kStyleAlignRight) != 0)
                << ct.text;
        }
        // Screen readers name the progress bar and the logo.
        if (ct.id == res::kProgressBar) {
            EXPECT_EQ(widget->accessibleName(), "Progress");
        }
        if (ct.kind == res::ControlKind::Bitmap) {
            EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(ct.text));
        }
        if (ct.kind == res::ControlKind::PushButton) {
            // Inside a group box, a click lands on the button, not on the frame.
            EXPECT_EQ(dialog->childAt(widget->geometry().center()), widget) << ct.text;
            // The caption must be the description's text read as UTF-8.
            EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), QString::fromUtf8(ct.text));
        }
    }
}

TEST_F(DialogGuiTest, LayoutFollowsTheDialogDescriptions) {
    // Clicking Read User Data opens the save dialog whose layout is checked next, and Cancel
    // closes it before the exit.
    driver.when("main dialog", [] { return ShowsLink(kLinked); }, [] { ExpectLayout(res::kMainDialog); })
        .clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] {
                  ExpectLayout(res::kSaveUserDataDialog);
                  EXPECT_EQ(OpenDialog(res::kSaveUserDataDialog)->windowTitle(), "Save User Data As");
                  Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kCancelButton));
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

TEST_F(DialogGuiTest, EscAndEnterDoNothingAndTheCloseBoxEnds) {
    driver
        .when("main dialog", [] { return ShowsLink(kLinked); },
              [] {
                  QDialog* dialog = OpenDialog(res::kMainDialog);
                  // Neither Escape nor Return on the dialog may close it or start a job.
                  QTest::keyClick(dialog, Qt::Key_Escape);
                  QTest::keyClick(dialog, Qt::Key_Return);
                  // Nor on a button: not even on EXIT, nor on a job button.
                  QWidget* exit = Control(res::kMainDialog, res::kExitButton);
                  // Key_Enter is the keypad key and Key_Return the main one; both are tried on the
                  // buttons.
                  QTest::keyClick(exit, Qt::Key_Enter);
                  QTest::keyClick(exit, Qt::Key_Escape);
                  for (int id : kJobButtons) QTest::keyClick(Control(res::kMainDialog, id), Qt::Key_Return);
              })
        .then("nothing happened",
              [] {
                  // The main dialog is still open, and no message box, file dialog or save dialog
                  // has appeared.
                  EXPECT_NE(OpenDialog(res::kMainDialog), nullptr);
                  EXPECT_EQ(OpenBox(), nullptr);
                  EXPECT_EQ(OpenFileDialog(), nullptr);
                  EXPECT_EQ(OpenDialog(res::kSaveUserDataDialog), nullptr);
                  EXPECT_TRUE(ShowsLink(kLinked));
                  // The window's close box ends the program, as EXIT does.
                  OpenDialog(res::kMainDialog)->close();
              });
    EXPECT_EQ(driver.run(), 0);
    // The simulated device must have recorded no violations during the key presses.
    EXPECT_TRUE(device->violations().empty());
}

TEST_F(DialogGuiTest, UserPointJobsAreRefusedInUpgradeMode) {
    // Re-plugging the fixture's own device after setting upgrade mode makes it link in that mode.
    sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
    device->setModeCode(sim::Vuzuzod::kModeUpgrade);
    sim::Bus::instance().plug(device);
    const QString replug =
        "For more stable communication linkage \n Please re-plugin usb connection\n"
        "(The VUZUZOD stays in upgrade mode after a Software or System Data upgrade.)";
    // Each user point job is answered with the same warning box, which is confirmed before the
    // next button is clicked.
    for (int id : {res::kReadUserDataButton, res::kWriteUserDataButton, res::kEraseUserDataButton}) {
        driver.clickWhenEnabled(res::kMainDialog, id)
            .answerBox(replug, "INFORMATION", QMessageBox::Warning, true);
    }
    driver.then("nothing was run", [this] {
        EXPECT_EQ(OpenFileDialog(), nullptr);
        // The device still holds its 5 user points, so no job touched them.
        EXPECT_EQ(UserRecords(*device).size(), 5u);
    });
    driver.exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

// The -sim program has no cable to pull: its F5 key does what a re-plug
// does, and the device is back in user data mode.
TEST_F(DialogGuiTest, SimulatedDeviceIsRepluggedWithF5) {
    sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
    device->setModeCode(sim::Vuzuzod::kModeUpgrade);
    sim::Bus::instance().plug(device);
    // Installed on the whole application so F5 reaches the filter whichever widget has focus. It
    // is removed after the run, before replug leaves scope.
    vzqt::ReplugKey replug(device);
    qApp->installEventFilter(&replug);
    driver
        .when("upgrade mode shown",
              [] { return LinkSettled() && ControlText(res::kMainDialog, res::kModeText) == "UPGRADE MODE"; },
              [] { QTest::keyClick(OpenDialog(res::kMainDialog), Qt::Key_F5); })
        .when("user data mode shown",
              [] { return LinkSettled() && ControlText(res::kMainDialog, res::kModeText) == "USER DATA MODE"; },
              [this] { EXPECT_EQ(device->modeCode(), sim::Vuzuzod::kModeUserData); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    qApp->removeEventFilter(&replug);
}

}  // namespace
}  // namespace vzgui

namespace vzgui {
namespace {

// Without a device the dialog says why under the link text, and its button
// shows the whole advice; every line the advice can give fits its place,
// and the button's words fit the button.
TEST_F(DialogGuiTest, UnlinkedTheDialogSaysWhyAndTheButtonTellsAll) {
    sim::Bus::instance().unplug(sim::Bus::kDefaultPath);
    driver
        .when("unlinked at start", [] { return OpenDialog(res::kMainDialog) && ShowsLink(kUnlinked); },
              [] {
                  auto* line = Control<QLabel>(res::kMainDialog, res::kLinkAdviceText);
                  auto* why = Control<QPushButton>(res::kMainDialog, res::kWhyUnlinkedButton);
                  ASSERT_NE(line, nullptr);
                  ASSERT_NE(why, nullptr);
                  EXPECT_EQ(line->text(), "No VUZUZOD on USB");
                  EXPECT_TRUE(why->isEnabled());
                  EXPECT_EQ(why->text(), "W&hy can't I see my VUZUZOD?");
                  const QFontMetrics metrics(why->font());
                  // The button's words must leave 4 pixels of its width free.
                  EXPECT_LE(metrics.horizontalAdvance(why->text()), why->width() - 4)
                      << "the button's words do not fit it";
                  // Every few words the advice has, each from a device that shows its cause.
                  std::vector<vz::SeenDevice> causes;
                  // Five states times three variants make 15 devices. seen is fresh on each pass,
                  // so accessByRules is set only for the busy and mode-code variants of the same
                  // state.
                  for (auto state : {plat::UsbDeviceState::NoDriver, plat::UsbDeviceState::Disabled,
                                     plat::UsbDeviceState::Problem, plat::UsbDeviceState::Unopenable,
                                     plat::UsbDeviceState::Ready}) {
                      vz::SeenDevice seen;
                      seen.state = state;
                      seen.openError = 5;
                      causes.push_back(seen);
                      seen.accessByRules = true;  // denied on Linux, where rules give access
                      seen.busy = true;  // ready, but another program's job holds it
                      causes.push_back(seen);
                      seen.busy = false;
                      seen.modeCode = 0x33;  // ready, but in neither mode
                      causes.push_back(seen);
                  }
                  // The two lines for no device seen, then one line per device, make 17 lines.
                  // Each is measured in the advice label's font against the label's width.
                  std::vector<std::string> lines = {vz::AdviseOnLink({}, true).line, vz::AdviseOnLink({}, false).line};
                  for (const vz::SeenDevice& seen : causes) lines.push_back(vz::AdviseOnDevice(seen).line);
                  for (const std::string& words : lines)
                      EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(QString::fromStdString(words)),
                                line->width())
                          << words;
                  Click(why);
              })
        .answerBox(QString::fromStdString(vz::AdviseOnLink({}, true).details), "Why can't I see my VUZUZOD?",
                   QMessageBox::Information, true)
        .then("linked once plugged", [] { sim::Bus::instance().plug(std::make_shared<sim::Vuzuzod>()); })
        .when("linked", [] { return ShowsLink(kLinked); },
              [] {
                  // Once linked, the advice line is empty and the button is disabled.
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kLinkAdviceText), "");
                  EXPECT_FALSE(Control(res::kMainDialog, res::kWhyUnlinkedButton)->isEnabled());
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

}  // namespace
}  // namespace vzgui
