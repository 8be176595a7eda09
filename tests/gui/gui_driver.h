// Drives the program's real windows as a user would, while the program runs
// on the test's main thread: a list of steps, each waiting until what it
// needs is on the screen, run from whichever event loop the program is in.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/start_up.h"
#include "simulator/bus/sim_bus.h"
#include "simulator/model/vuzuzod_model.h"

namespace vzgui {

class Driver {
public:
    Driver();
    ~Driver();

    // When ready() holds (within timeoutMs), act() runs. Steps run in order.
    Driver& when(std::string what, std::function<bool()> ready, std::function<void()> act, int timeoutMs = 10000);
    Driver& then(std::string what, std::function<void()> act);
    // The open message box with this text: checks its title, icon and owner, then clicks button.
    Driver& answerBox(const QString& text, const QString& title, QMessageBox::Icon icon, bool ownedByMain,
                      QMessageBox::StandardButton button = QMessageBox::Ok);
    // The open file dialog: checks its filters and kind, then types path and presses Enter.
    Driver& chooseFile(const QString& path, QFileDialog::AcceptMode mode, const QStringList& filters);
    Driver& clickWhenEnabled(int dialogId, int controlId);
    // Ends the program with EXIT once every step has run.
    Driver& exitProgram();

    // Runs the program (vz::WinMain) until it returns; its exit code.
    int run(const vz::ProgramKind& program = vz::ProgramKind{});
    bool done() const { return steps_.empty(); }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
        int timeoutMs;
    };
    void schedule();
    void tick();
    void rescue();

    std::deque<Step> steps_;
    std::unique_ptr<QObject> context_;
    bool running_ = false;
    std::chrono::steady_clock::time_point stepStart_;
    bool failed_ = false;
};

// --- what is on the screen
QDialog* OpenDialog(int templateId);  // visible dialog 101 or 116, else null
template <class T = QWidget>
T* Control(int templateId, int controlId) {
    QDialog* dialog = OpenDialog(templateId);
    return dialog ? dialog->findChild<T*>(QStringLiteral("ctl%1").arg(controlId)) : nullptr;
}
QString ControlText(int templateId, int controlId);
QMessageBox* OpenBox();
// The Save or Open button of a file dialog; null when there is none.
QPushButton* FileDialogAcceptButton(QFileDialog* dialog);
QFileDialog* OpenFileDialog();
void Click(QAbstractButton* button);

// --- the world the program runs in
// A fresh bus with a plugged VUZUZOD in user data mode holding count sample points.
std::shared_ptr<sim::Vuzuzod> PlugSampleDevice(int count = 5);
// The records of the device's user point area, 20 hex digits each.
std::vector<std::string> UserRecords(const sim::Vuzuzod& device);
std::string SampleRecord(int i);
// A folder of the test's own, removed with it.
std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

}  // namespace vzgui
