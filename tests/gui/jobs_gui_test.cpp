// Each job button through its boxes and file dialogs to its end, as a user
// runs it, against the simulated VUZUZOD.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <set>

#include "core/app_state.h"
#include "formats/map_formats.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

const QString kRemark =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
const QString kFinished = "Finished !                     ";
// The last word of a whole upgrade.
const QString kReplug = "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";

bool ShowsStatus(const QString& text) { return ControlText(res::kMainDialog, res::kStatusText) == text; }

// Records the value a progress bar shows each time it is painted: proof
// that it was drawn while its job held the GUI thread.
class PaintWatcher : public QObject {
public:
    std::set<int> paintedValues;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            paintedValues.insert(static_cast<QProgressBar*>(watched)->value());
        }
        return false;
    }
};

using JobsGuiTest = GuiTest;

TEST_F(JobsGuiTest, ReadUserDataSavesTheChosenNumberOfPoints) {
    const std::string path = file("saved");
    driver.clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] {
                  EXPECT_EQ(ControlText(res::kSaveUserDataDialog, res::kTotalPointsText), "Total User Points : 5");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kStatusText), "Read All User Points...Done");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kPointGaugeText), "5 of 819 user points");
                  auto* edit = Control<QLineEdit>(res::kSaveUserDataDialog, res::kNumberEdit);
                  EXPECT_EQ(edit->text(), "ALL");
                  // The focus starts on the field, whose label names it, and typing replaces "ALL".
                  EXPECT_EQ(OpenDialog(res::kSaveUserDataDialog)->focusWidget(), edit);
                  EXPECT_EQ(edit->selectedText(), "ALL");
                  QLabel* label = nullptr;
                  for (auto* candidate : OpenDialog(res::kSaveUserDataDialog)->findChildren<QLabel*>())
                      if (candidate->text() == "&Number of Data") label = candidate;
                  ASSERT_NE(label, nullptr);
                  EXPECT_EQ(label->buddy(), edit);
                  // A number above the total is refused and the dialog stays.
                  QTest::keyClicks(edit, "7");
                  EXPECT_EQ(edit->text(), "7");
                  Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kSaveAsButton));
              })
        .answerBox("Please re-input the number under total number of user points\nEnter ALL, or a number from 1 to 5.",
                   "Error", QMessageBox::Warning,
                   true)
        .when("dialog 116 still open", [] { return OpenDialog(res::kSaveUserDataDialog) && !OpenBox(); },
              [] {
                  auto* edit = Control<QLineEdit>(res::kSaveUserDataDialog, res::kNumberEdit);
                  edit->setFocus();
                  edit->selectAll();
                  QTest::keyClicks(edit, "2");
                  // Enter is "Save As".
                  QTest::keyClick(edit, Qt::Key_Return);
              })
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptSave,
                    {"User Point File (*.txt)", "GPX (*.gpx)", "KML (*.kml)", "KMZ (*.kmz)", "GeoJSON (*.geojson)",
                     "CSV (*.csv)", "POI CSV (*.csv)", "OV2 (*.ov2)"})
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);

    // The default extension was added; the last two of the five points were saved.
    const std::string text = ReadFile(path + ".txt");
    EXPECT_NE(text.find("; Points : 2 \n"), std::string::npos) << text;
    EXPECT_EQ(text.find(SampleRecord(2)), std::string::npos);
    EXPECT_NE(text.find(SampleRecord(3) + "\n" + SampleRecord(4) + "\n"), std::string::npos) << text;
}

// Read User Data through dialog 116 into Qt's save dialog, with `type`
// picked and `path` typed, to the end of the save; then the program ends.
void SaveAllPointsAsType(Driver& driver, const QString& type, const std::string& path) {
    driver.clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] { Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kSaveAsButton)); })
        .when("file dialog", [] { return OpenFileDialog() != nullptr; },
              [=] {
                  QFileDialog* dialog = OpenFileDialog();
                  dialog->selectNameFilter(type);
                  emit dialog->filterSelected(type);
                  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(path));
              })
        .when("file dialog accepting",
              [] {
                  QPushButton* accept = FileDialogAcceptButton(OpenFileDialog());
                  return accept && accept->isEnabled();
              },
              [] { Click(FileDialogAcceptButton(OpenFileDialog())); })
        .when("saved", [] { return ControlText(res::kMainDialog, res::kStatusText).startsWith(QStringLiteral("Saved 5")); }, [] {})
        .exitProgram();
}

// The type picked in Qt's save dialog decides the CSV: "POI CSV" writes
// lines without a header, longitude first.
TEST_F(JobsGuiTest, PoiCsvTypeSavesLinesWithoutAHeader) {
    const std::string path = file("cams");
    SaveAllPointsAsType(driver, QStringLiteral("POI CSV (*.csv)"), path);
    EXPECT_EQ(driver.run(), 0);
    const std::string text = ReadFile(path + ".csv");
    EXPECT_EQ(text.find("latitude"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"Point 5\",\"attribute1="), std::string::npos) << text;
}

// KMZ picked in the save dialog: a name typed without extension takes .kmz,
// and the archive gives back the five points.
TEST_F(JobsGuiTest, KmzTypeSavesAnArchiveOfThePoints) {
    const std::string path = file("places");
    SaveAllPointsAsType(driver, QStringLiteral("KMZ (*.kmz)"), path);
    EXPECT_EQ(driver.run(), 0);
    const vz::MapReadResult back = vz::ReadPointFile((path + ".kmz").c_str(), {});
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(back.records.size(), 5u);
    EXPECT_EQ(ReadFile(path + ".kmz").substr(0, 4), std::string("PK\x03\x04", 4));
}

TEST_F(JobsGuiTest, EscInDialog116SavesNothing) {
    driver.clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] { QTest::keyClick(OpenDialog(res::kSaveUserDataDialog), Qt::Key_Escape); })
        .when("dialog 116 closed", [] { return !OpenDialog(res::kSaveUserDataDialog); },
              [] { EXPECT_EQ(OpenFileDialog(), nullptr); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

TEST_F(JobsGuiTest, WriteUserDataAppendsThePointsOfAFile) {
    const std::string path = file("more.txt");
    WriteFile(path, ";========================\n; Korvante VUZUZOD \n" + SampleRecord(5) + "\r\n" + SampleRecord(0) +
                        "\r\nnot a point\n");
    driver.clickWhenEnabled(res::kMainDialog, res::kWriteUserDataButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen,
                    {"All point files (*.txt *.gpx *.kml *.kmz *.geojson *.json *.csv *.ov2)", "User Point File (*.txt)",
                     "GPX (*.gpx)", "KML (*.kml)", "KMZ (*.kmz)", "GeoJSON (*.geojson *.json)", "CSV (*.csv)", "OV2 (*.ov2)",
                     "All files (*)"})
        .when("finished and checked",
              [] { return ShowsStatus("Finished ! Wrote 2 user points and read them back; the VUZUZOD holds 7 of 819."); },
              [] { EXPECT_EQ(Control<QProgressBar>(res::kMainDialog, res::kProgressBar)->value(), 100); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    std::vector<std::string> records = UserRecords(*device);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[4], SampleRecord(4));
    EXPECT_EQ(records[5], SampleRecord(5));
    EXPECT_EQ(records[6], SampleRecord(0));
}

TEST_F(JobsGuiTest, EraseAllUserDataAsksFirst) {
    const QString question = "Delete ALL User Data ?\nAll 5 user points will be lost.";
    driver.clickWhenEnabled(res::kMainDialog, res::kEraseUserDataButton)
        // Enter, the key a hurried user presses, keeps the points.
        .when("the question", [question] { return OpenBox() && OpenBox()->text() == question; },
              [] { QTest::keyClick(OpenBox(), Qt::Key_Return); })
        .then("nothing erased", [this] { EXPECT_EQ(UserRecords(*device).size(), 5u); })
        .clickWhenEnabled(res::kMainDialog, res::kEraseUserDataButton)
        .answerBox(question, "Delete User Data", QMessageBox::Question, true, QMessageBox::Cancel)
        .then("still nothing erased", [this] { EXPECT_EQ(UserRecords(*device).size(), 5u); })
        .clickWhenEnabled(res::kMainDialog, res::kEraseUserDataButton)
        .answerBox(question, "Delete User Data", QMessageBox::Question, true, QMessageBox::Ok)
        .when("finished", [] { return ShowsStatus(kFinished); }, [] {})
        .clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .answerBox("There is no saved user data in VUZUZOD", "INFORMATION", QMessageBox::Information, true)
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    EXPECT_TRUE(UserRecords(*device).empty());
}

TEST_F(JobsGuiTest, FirmwareUpgradeRepaintsEveryStepOfTheDownload) {
    // A data byte at 0, version 3.1 and language GERMAN at the end of the image, the end record.
    const std::string path = file("firmware.hex");
    WriteFile(path, ":0100000012ED\n:027FFE0002314E\n:00000001FF\n");
    PaintWatcher watcher;
    driver
        .when("main dialog", [] { return Control(res::kMainDialog, res::kProgressBar) != nullptr; },
              [&] { Control(res::kMainDialog, res::kProgressBar)->installEventFilter(&watcher); })
        .clickWhenEnabled(res::kMainDialog, res::kFirmwareButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Firmware File (*.HEX)"})
        .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
        // OK starts the download on the GUI thread; the next step runs once it is over.
        .answerBox("Loaded Software - VER:3.1 GERMAN", "Upgrade Software", QMessageBox::Information, true)
        .answerBox(kReplug, "Upgrade Software", QMessageBox::Information, true)
        .when("finished", [] { return ShowsStatus(kFinished); },
              [&] {
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kVersionText), "Software Version : 3.1");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kModeText), "UPGRADE MODE");
                  EXPECT_EQ(ControlText(res::kMainDialog, res::kLinkText), "Unplug the VUZUZOD and plug it in again");
                  // 521 data reports: the bar was drawn at (nearly) every percent on the way.
                  EXPECT_GE(watcher.paintedValues.size(), 90u);
                  EXPECT_GE(watcher.paints, 500);
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    std::vector<std::uint8_t> firmware = device->pageBytes(0);
    EXPECT_EQ(firmware[0], 0x12);
    EXPECT_EQ(firmware[1], 0xFF);
    EXPECT_EQ(firmware[0x7FFE], 0x02);
    EXPECT_EQ(firmware[0x7FFF], 0x31);
}

// The worker's boxes belong to the main dialog, which they keep disabled: a
// box of no window could hide behind it while the dialog took clicks.
// Saving, the file type chosen in the dialog gives a name typed without an
// extension its own, and the file is written in that type.
TEST_F(JobsGuiTest, SaveAsWritesTheTypeChosenInTheDialog) {
    const std::string path = file("trip");
    driver.clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] { Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kSaveAsButton)); })
        .when("the save dialog", [] { return OpenFileDialog() != nullptr; },
              [&] {
                  auto* types = OpenFileDialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                  ASSERT_NE(types, nullptr);
                  types->setFocus();
                  QTest::keyClick(types, Qt::Key_Down);  // from the point text file to GPX
                  EXPECT_EQ(types->currentText(), "GPX (*.gpx)");
                  auto* name = OpenFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  ASSERT_NE(name, nullptr);
                  name->setText(QString::fromStdString(path));
              })
        .when("the save dialog accepting", [] {
                  QPushButton* accept = FileDialogAcceptButton(OpenFileDialog());
                  return accept && accept->isEnabled();
              },
              [] { Click(FileDialogAcceptButton(OpenFileDialog())); })
        .when("saved", [] { return ControlText(res::kMainDialog, res::kStatusText).startsWith("Saved 5 user points"); },
              [] {})
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    const std::string gpx = ReadFile(path + ".gpx");
    EXPECT_NE(gpx.find("<gpx"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<name>Point 5</name>"), std::string::npos) << gpx;
}

// The save dialog asks before it replaces a file there; the owner's yes has
// the points take the old file's place, whole.
TEST_F(JobsGuiTest, SaveAsAsksBeforeReplacingAndReplacesOnYes) {
    const std::string path = file("trip.txt");
    WriteFile(path, "the old points\n");
    driver.clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] { Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kSaveAsButton)); })
        .when("the save dialog", [] { return OpenFileDialog() != nullptr; },
              [&] {
                  auto* name = OpenFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  ASSERT_NE(name, nullptr);
                  name->setText(QString::fromStdString(path));
              })
        .when("the save dialog accepting", [] {
                  QPushButton* accept = FileDialogAcceptButton(OpenFileDialog());
                  return accept && accept->isEnabled();
              },
              [] { Click(FileDialogAcceptButton(OpenFileDialog())); })
        .when("the question whether to replace", [] { return OpenBox() && OpenFileDialog(); },
              [] {
                  QMessageBox* box = OpenBox();
                  EXPECT_TRUE(box->text().contains(QStringLiteral("trip.txt"))) << box->text().toStdString();
                  ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
                  Click(box->button(QMessageBox::Yes));
              })
        .when("saved", [] { return ControlText(res::kMainDialog, res::kStatusText).startsWith("Saved 5 user points"); },
              [] { EXPECT_EQ(OpenBox(), nullptr); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved.find("the old points"), std::string::npos) << saved;
    EXPECT_NE(saved.find("; Points : 5"), std::string::npos) << saved;
}

TEST_F(JobsGuiTest, TheWorkersBoxIsOwnedByTheMainDialog) {
    const std::string path = file("picture.MDB");
    WriteFile(path, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Refused at once: no remark about a download that will not come.
    driver.clickWhenEnabled(res::kMainDialog, res::kSystemDataButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Database File (*.MDB)", "All (*)"})
        .when("the refusal", [] { return OpenBox() && OpenBox()->windowTitle() == "Error"; },
              // Modal over the dialog: the dialog takes no input while it is up.
              [] { EXPECT_EQ(QApplication::activeModalWidget(), OpenBox()); })
        .answerBox(QString::fromStdString("The file " + path +
                                          " is not a database file: its first line is not a database header.\n"
                                          "Nothing was sent."),
                   "Error", QMessageBox::Warning, true)
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

TEST_F(JobsGuiTest, SystemDataUpgradeDownloadsFromTheWorker) {
    const std::string path = file("points.txt");
    WriteFile(path, "00112233081231235959\n480409C048DF64660A3C\nC80409C048DF64660A3C\n");
    // Timed as a real bus is, so that the download lasts long enough to be seen.
    device->setFrameTiming(true);
    driver.clickWhenEnabled(res::kMainDialog, res::kSystemDataButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Database File (*.MDB)", "All (*)"})
        .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
        .answerBox("System Data Version : 31/12/2008 - 23:59:59", "Upgrade System Data", QMessageBox::Information,
                   true)
        // The worker's download goes on while the dialog handles its events.
        .when("the download under way",
              [] { return ControlText(res::kMainDialog, res::kStatusText).startsWith("Downloading System Data..."); },
              [] { EXPECT_FALSE(Control(res::kMainDialog, res::kFirmwareButton)->isEnabled()); })
        .answerBox(kReplug, "Upgrade System Data", QMessageBox::Information, true)
        .when("the worker ended", [] { return vz::g_app.hWorkerThread == nullptr && ShowsStatus(kFinished); },
              [] { EXPECT_EQ(Control<QProgressBar>(res::kMainDialog, res::kProgressBar)->value(), 100); },
              30000)
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    std::vector<std::uint8_t> sector = device->pageBytes(1);
    // The version stamp, the band byte, two records, then the records themselves.
    const std::uint32_t dbVer = 8u << 26 | 12u << 22 | 31u << 17 | 23u << 12 | 59u << 6 | 59u;
    EXPECT_EQ(sector[0], dbVer >> 24);
    EXPECT_EQ(sector[3], dbVer & 0xFF);
    EXPECT_EQ(sector[6], 0);
    EXPECT_EQ(sector[7], 2);
    EXPECT_EQ(sector[8], 0x48);
    EXPECT_EQ(sector[18], 0xC8);
}

}  // namespace
}  // namespace vzgui
