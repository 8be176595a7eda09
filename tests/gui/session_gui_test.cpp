// Closing the window, the session's end and sleep while a job runs: the
// close box asks as EXIT does, the session is kept during a download, and
// logind is asked to hold sleep and shutdown for the download's length.
#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QSessionManager>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "core/app_state.h"
#include "platform/qt/session_hold.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

const QString kRemark =
    "Please do NOT unplug the USB cable until the message <Finished!> appears in the display.";
const QString kFirmwareQuestion =
    "The Software download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    "again.";
const QString kDatabaseQuestion =
    "The System Data download is still running.\nStop it and exit? The VUZUZOD would then need the whole download "
    "again.";
const QString kFinished = "Finished !                     ";
// The last word of a whole upgrade.
const QString kReplug = "Unplug the VUZUZOD and plug it in again: it stays in upgrade mode until then.";
// A data byte at 0, version 3.1 and language GERMAN at the end of the image, the end record.
const char* const kFirmwareHex = ":0100000012ED\n:027FFE0002314E\n:00000001FF\n";

bool ShowsStatus(const QString& text) { return ControlText(res::kMainDialog, res::kStatusText) == text; }
bool Downloading(const char* what) {
    return ControlText(res::kMainDialog, res::kStatusText).startsWith(QString("Downloading ") + what + "...");
}

class SessionGuiTest : public GuiTest {
protected:
    // From the firmware button to the download under way, on the GUI thread.
    Driver& startFirmwareDownload() {
        const std::string path = file("firmware.hex");
        WriteFile(path, kFirmwareHex);
        // Timed as a real bus is: the download lasts about 1.5 s.
        device->setFrameTiming(true);
        return driver.clickWhenEnabled(res::kMainDialog, res::kFirmwareButton)
            .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Firmware File (*.HEX)"})
            .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
            .answerBox("Loaded Software - VER:3.1 GERMAN", "Upgrade Software", QMessageBox::Information, true);
    }

    Driver& startDatabaseDownload() {
        const std::string path = file("points.txt");
        WriteFile(path, "00112233081231235959\n480409C048DF64660A3C\nC80409C048DF64660A3C\n");
        device->setFrameTiming(true);
        return driver.clickWhenEnabled(res::kMainDialog, res::kSystemDataButton)
            .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Database File (*.MDB)", "All (*)"})
            .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
            .answerBox("System Data Version : 31/12/2008 - 23:59:59", "Upgrade System Data",
                       QMessageBox::Information, true);
    }

    bool firmwareIsWhole() const {
        std::vector<std::uint8_t> firmware = device->pageBytes(0);
        return firmware[0] == 0x12 && firmware[0x7FFE] == 0x02 && firmware[0x7FFF] == 0x31;
    }
};

// The close box during a download on the GUI thread asks, and Cancel, the
// default, lets the download go on to its end.
TEST_F(SessionGuiTest, CloseDuringTheFirmwareDownloadAsksAndCancelGoesOn) {
    startFirmwareDownload()
        .when("the download under way", [] { return Downloading("Software"); },
              [] { OpenDialog(res::kMainDialog)->close(); })
        .answerBox(kFirmwareQuestion, "Exit", QMessageBox::Warning, true, QMessageBox::Cancel)
        .answerBox(kReplug, "Upgrade Software", QMessageBox::Information, true)
        .when("finished", [] { return ShowsStatus(kFinished); },
              [] { EXPECT_EQ(Control<QProgressBar>(res::kMainDialog, res::kProgressBar)->value(), 100); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    EXPECT_TRUE(firmwareIsWhole());
}

// OK stops the download between two reports; what it left is said before
// the program ends, not swallowed by the end.
TEST_F(SessionGuiTest, CloseDuringTheFirmwareDownloadStopsItShowsTheOutcomeThenEnds) {
    startFirmwareDownload()
        .when("the download under way", [] { return Downloading("Software"); },
              [] { OpenDialog(res::kMainDialog)->close(); })
        .answerBox(kFirmwareQuestion, "Exit", QMessageBox::Warning, true, QMessageBox::Ok)
        .answerBox("The Software download did not finish.\nThe VUZUZOD needs the whole download again: re-plug it "
                   "and press Software/Language.",
                   "Error", QMessageBox::Warning, true);
    EXPECT_EQ(driver.run(), 0);
    EXPECT_FALSE(firmwareIsWhole());
    // Stopped part-way: far fewer than the 521 data reports of the image.
    EXPECT_LT(device->reports().size(), 400u);
}

TEST_F(SessionGuiTest, CloseDuringTheDatabaseDownloadAsksAsExitDoes) {
    startDatabaseDownload()
        .when("the download under way", [] { return Downloading("System Data"); },
              [] { OpenDialog(res::kMainDialog)->close(); })
        .answerBox(kDatabaseQuestion, "Exit", QMessageBox::Warning, true, QMessageBox::Cancel)
        .answerBox(kReplug, "Upgrade System Data", QMessageBox::Information, true)
        .when("the worker ended", [] { return vz::g_app.hWorkerThread == nullptr && ShowsStatus(kFinished); },
              [] {}, 30000)
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

// The session manager's request to end the session, as the desktop sends
// it when the user logs out: let through when no download runs, cancelled
// during one (after the same question where the user may be asked).
void RequestSessionEnd() {
    auto* manager = qApp->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr) << "the application has no session manager";
    emit qApp->commitDataRequest(*manager);
}

TEST_F(SessionGuiTest, SessionEndIsCancelledDuringADownloadOnly) {
    int cancelledBefore = 0;
    int cancelledWhileIdle = 0;
    bool asked = false;
    driver
        .when("main dialog", [] { return LinkSettled(); },
              [&] {
                  cancelledBefore = vzqt::SessionEndsCancelled();
                  RequestSessionEnd();
                  cancelledWhileIdle = vzqt::SessionEndsCancelled();
              });
    startDatabaseDownload()
        .when("the download under way", [] { return Downloading("System Data"); },
              [&] {
                  // Where the session manager lets the program ask, the
                  // question comes first; Cancel keeps the download going.
                  QTimer::singleShot(0, [&] {
                      if (QMessageBox* box = OpenBox(); box && box->text() == kDatabaseQuestion) {
                          asked = true;
                          Click(box->button(QMessageBox::Cancel));
                      }
                  });
                  RequestSessionEnd();
                  EXPECT_EQ(vzqt::SessionEndsCancelled(), cancelledBefore + 1);
              })
        .answerBox(kReplug, "Upgrade System Data", QMessageBox::Information, true)
        .when("the worker ended", [] { return vz::g_app.hWorkerThread == nullptr && ShowsStatus(kFinished); },
              [] {}, 30000)
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    EXPECT_EQ(cancelledWhileIdle, cancelledBefore);
    std::printf("session end during the download: %s\n", asked ? "asked first" : "cancelled without a question");
}

// A private bus stands in for the system bus, with a stand-in for logind on it.
class PrivateSystemBus {
public:
    bool start(QString* why) {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
            *why = "no dbus-daemon on this machine";
            return false;
        }
        QFile config(dir_.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/><allow receive_sender=\"*\"/>"
                             "<allow user=\"*\"/></policy></busconfig>\n")
                         .arg(dir_.filePath("bus"))
                         .toUtf8());
        config.close();
        daemon_.start("dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config.fileName()});
        if (!daemon_.waitForReadyRead(10000)) {
            *why = "dbus-daemon did not start: " + daemon_.readAllStandardError();
            return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        previous_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        return true;
    }

    bool startLogind() {
        logind_.start(VZ_FAKE_LOGIN1, {});
        return logind_.waitForReadyRead(10000) && logind_.readLine().trimmed() == "ready";
    }

    // Everything the stand-in said since it was ready.
    QString logindSaid() {
        logind_.waitForReadyRead(1);
        said_ += QString::fromUtf8(logind_.readAllStandardOutput());
        return said_;
    }

    ~PrivateSystemBus() {
        for (QProcess* process : {&logind_, &daemon_}) {
            process->kill();
            process->waitForFinished(5000);
        }
        if (previous_.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous_);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_, logind_;
    QString address_, said_;
    QByteArray previous_;
};

TEST_F(SessionGuiTest, LogindHoldsSleepAndShutdownForTheDownloadsLength) {
    PrivateSystemBus bus;
    QString why;
    if (!bus.start(&why)) GTEST_SKIP() << why.toStdString();
    // First without logind on the bus: the download goes as ever, without a word about it.
    const std::string path = file("firmware.hex");
    WriteFile(path, kFirmwareHex);
    driver.clickWhenEnabled(res::kMainDialog, res::kFirmwareButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Firmware File (*.HEX)"})
        .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
        .answerBox("Loaded Software - VER:3.1 GERMAN", "Upgrade Software", QMessageBox::Information, true)
        .answerBox(kReplug, "Upgrade Software", QMessageBox::Information, true)
        .when("finished without logind", [] { return ShowsStatus(kFinished) && !OpenBox(); },
              [&] { ASSERT_TRUE(bus.startLogind()) << "the stand-in for logind did not start"; })
        .then("timed as a real bus", [this] { device->setFrameTiming(true); });
    const QString expected = "inhibit sleep:shutdown|" + QCoreApplication::applicationName() +
                             "|Downloading Software to the VUZUZOD: it would need the whole download again if "
                             "stopped now.|block\n";
    driver.clickWhenEnabled(res::kMainDialog, res::kFirmwareButton)
        .chooseFile(QString::fromStdString(path), QFileDialog::AcceptOpen, {"Firmware File (*.HEX)"})
        .answerBox(kRemark, "IMPORTANT REMARK!", QMessageBox::NoIcon, true)
        .answerBox("Loaded Software - VER:3.1 GERMAN", "Upgrade Software", QMessageBox::Information, true)
        .when("held during the download", [&] { return Downloading("Software") && !bus.logindSaid().isEmpty(); },
              [&] { EXPECT_EQ(bus.logindSaid(), expected); })
        .answerBox(kReplug, "Upgrade Software", QMessageBox::Information, true)
        .when("finished", [] { return ShowsStatus(kFinished); }, [] {})
        .when("let go once the download ended", [&] { return bus.logindSaid().contains("released"); },
              [&] { EXPECT_EQ(bus.logindSaid(), expected + "released\n"); })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
    EXPECT_TRUE(firmwareIsWhole());
}

}  // namespace
}  // namespace vzgui
