/*
 * Drives the program's real Qt windows from a queue of steps, polled by single-shot timers that
 * keep firing from whichever event loop is running, the main one or a modal one. The chaining
 * methods only append steps; run() arms the first tick and then calls vz::WinMain, and each tick
 * re-arms itself before it rescues after a failure, waits out the head step or pops and runs it.
 * The free helpers find visible top-level dialogs, message boxes and file dialogs, and build the
 * simulated device and files the tests read back.
 */
#include "tests/gui/gui_driver.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/start_up.h"
#include "resources/resource_ids.h"

namespace vzgui {

namespace {

// Polling interval: a tick every 5 ms while the program runs.
constexpr int kTickMs = 5;

// The owner check matters: with no main dialog open, OpenDialog returns null, and a null owner
// would otherwise count as the main dialog.
bool IsMainDialog(QWidget* owner) { return owner && owner == OpenDialog(res::kMainDialog); }

// Picks Save or Open from the dialog's "buttonBox" by its accept mode; null when the dialog or the
// box is absent.
QPushButton* AcceptButton(QFileDialog* dialog) {
    if (!dialog) return nullptr;
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons) return nullptr;
    return buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                           : QDialogButtonBox::Open);
}

// What is open when a step gives up, for the failure message.
std::string DescribeScreen() {
    std::string text = "on the screen:";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        text += std::string("\n  ") + widget->metaObject()->className() + " \"" + widget->windowTitle().toStdString() + "\"";
        if (auto* box = qobject_cast<QMessageBox*>(widget)) text += ": " + box->text().toStdString();
        if (auto* files = qobject_cast<QFileDialog*>(widget)) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QPushButton* accept = AcceptButton(files);
            text += ": name \"" + (name ? name->text().toStdString() : std::string()) + "\", accept " +
                    (accept && accept->isEnabled() ? "enabled" : "disabled");
        }
    }
    text += "\n  status \"" + ControlText(res::kMainDialog, res::kStatusText).toStdString() + "\"";
    return text;
}

}  // namespace

// context_ receives every tick timer; when the Driver is destroyed, its pending single-shot timers
// go with it.
Driver::Driver() : context_(std::make_unique<QObject>()) {}

Driver::~Driver() = default;

Driver& Driver::when(std::string what, std::function<bool()> ready, std::function<void()> act, int timeoutMs) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act), timeoutMs});
    return *this;
}

Driver& Driver::then(std::string what, std::function<void()> act) {
    // Ready at once, so it runs on the first tick after the steps before it.
    return when(std::move(what), [] { return true; }, std::move(act));
}

Driver& Driver::answerBox(const QString& text, const QString& title, QMessageBox::Icon icon, bool ownedByMain,
                          QMessageBox::StandardButton button) {
    // ownedByMain true requires the main dialog as parent; false requires no parent at all, so a
    // box owned by some other window fails both ways.
    return when(
        "message box \"" + text.toStdString() + "\"",
        [text] {
            QMessageBox* box = OpenBox();
            return box && box->text() == text;
        },
        [=] {
            QMessageBox* box = OpenBox();
            EXPECT_EQ(box->windowTitle(), title);
            EXPECT_EQ(box->icon(), icon) << text.toStdString();
            EXPECT_EQ(IsMainDialog(box->parentWidget()), ownedByMain) << text.toStdString();
            EXPECT_EQ(box->parentWidget() == nullptr, !ownedByMain) << text.toStdString();
            QAbstractButton* answer = box->button(button);
            ASSERT_NE(answer, nullptr) << "no such button on \"" << text.toStdString() << "\"";
            Click(answer);
        });
}

Driver& Driver::chooseFile(const QString& path, QFileDialog::AcceptMode mode, const QStringList& filters) {
    when("file dialog for " + path.toStdString(), [] { return OpenFileDialog() != nullptr; },
         [=] {
             QFileDialog* dialog = OpenFileDialog();
             EXPECT_EQ(dialog->acceptMode(), mode);
             EXPECT_EQ(dialog->nameFilters(), filters);
             EXPECT_TRUE(IsMainDialog(dialog->parentWidget()));
             auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             ASSERT_NE(name, nullptr);
             // Typed at once: key by key, the completer's popup would take the keys.
             name->setText(path);
         });
    // The dialog looks the typed name up before it lets the user go on.
    return when(
        "file dialog accepting " + path.toStdString(),
        [] {
            QPushButton* accept = AcceptButton(OpenFileDialog());
            return accept && accept->isEnabled();
        },
        [] { Click(AcceptButton(OpenFileDialog())); });
}

Driver& Driver::clickWhenEnabled(int dialogId, int controlId) {
    return when(
        "button " + std::to_string(controlId) + " enabled",
        [=] {
            auto* button = Control<QAbstractButton>(dialogId, controlId);
            // A box on the screen blocks the click even when the button is enabled behind it.
            return button && button->isEnabled() && !OpenBox();
        },
        [=] { Click(Control<QAbstractButton>(dialogId, controlId)); });
}

Driver& Driver::exitProgram() { return clickWhenEnabled(res::kMainDialog, res::kExitButton); }

int Driver::run(const vz::ProgramKind& program) {
    stepStart_ = std::chrono::steady_clock::now();
    running_ = true;
    schedule();
    // Its address gives WinMain a distinct, non-null instance handle.
    static char module;
    int code = vz::WinMain(reinterpret_cast<plat::InstanceHandle>(&module), program);
    running_ = false;
    // Steps left without an earlier failure means WinMain returned too soon; only the first unrun
    // step is named.
    if (!failed_ && !steps_.empty()) ADD_FAILURE() << "the program ended before: " << steps_.front().what;
    return code;
}

// A timer does not fire again while its own handler runs, and a step's
// action may run a whole job with modal loops: each tick is a timer of its own.
void Driver::schedule() {
    QTimer::singleShot(kTickMs, context_.get(), [this] { tick(); });
}

void Driver::tick() {
    // After WinMain returns, a late tick neither acts nor re-arms, so the polling stops.
    if (!running_) return;
    // Armed before the step runs, so the next tick fires even while act() below sits in a modal
    // loop.
    schedule();
    if (failed_) {
        rescue();
        return;
    }
    if (steps_.empty()) {
        // Every step has run, so the last one should have ended the program.
        if (std::chrono::steady_clock::now() - stepStart_ > std::chrono::seconds(10)) {
            ADD_FAILURE() << "the program still runs after the last step";
            failed_ = true;
        }
        return;
    }
    Step& next = steps_.front();
    if (!next.ready()) {
        auto waited = std::chrono::steady_clock::now() - stepStart_;
        // The wait counts from the moment the previous act() returned, so a long job is not
        // charged to the next step.
        if (waited > std::chrono::milliseconds(next.timeoutMs)) {
            ADD_FAILURE() << "gave up waiting for: " << next.what << "\n" << DescribeScreen();
            failed_ = true;
            // The rest of the steps are dropped; from here on every tick goes to rescue().
            steps_.clear();
        }
        return;
    }
    // Taken off the queue before act() runs: ticks nested in its modal loops must find the next
    // step at the front, not this one again.
    Step step = std::move(next);
    steps_.pop_front();
    stepStart_ = std::chrono::steady_clock::now();
    // May run a job with modal loops of its own; later steps run from those.
    step.act();
    // Reset again so the wait for the next step starts only when act() has returned.
    stepStart_ = std::chrono::steady_clock::now();
}

// A step went wrong: close whatever is open until the program has ended.
void Driver::rescue() {
    // One close per tick, in this order: a box (Cancel, else OK), a file dialog, dialog 116's
    // Cancel, then EXIT, until WinMain returns.
    if (QMessageBox* box = OpenBox()) {
        QAbstractButton* button = box->button(QMessageBox::Cancel);
        Click(button ? button : box->button(QMessageBox::Ok));
    } else if (QFileDialog* files = OpenFileDialog()) {
        files->reject();
    } else if (auto* cancel = Control<QAbstractButton>(res::kSaveUserDataDialog, res::kCancelButton)) {
        Click(cancel);
    } else if (auto* exit = Control<QAbstractButton>(res::kMainDialog, res::kExitButton)) {
        Click(exit);
    }
}

QDialog* OpenDialog(int templateId) {
    // For example template 116 is looked up as object name "dialog116"; a visible match that is
    // not a QDialog yields null.
    const QString name = QStringLiteral("dialog%1").arg(templateId);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return qobject_cast<QDialog*>(widget);
    return nullptr;
}

QString ControlText(int templateId, int controlId) {
    // Control looks for the child named "ctl" plus controlId in that visible dialog; any other
    // widget type, or none, gives an empty string.
    QWidget* widget = Control(templateId, controlId);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

QPushButton* FileDialogAcceptButton(QFileDialog* dialog) { return AcceptButton(dialog); }

QMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

QFileDialog* OpenFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

void Click(QAbstractButton* button) {
    // A null button fails the test and returns from Click only; the caller goes on.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

std::string SampleRecord(int i) {
    // Latitude and longitude in arc seconds as big-endian binary32, then two attribute bytes.
    static const char* const kRecords[] = {
        "4835096A C4A85BF1 0130", "482BE0D1 45011DA9 0232", "4838022F 4589AE4D 0150",
        "4832F2AB 45752B33 0346", "4818B8C0 C6504B51 023C", "48267EA5 45400F12 0101",
    };
    // i wraps over the six records, so i = 7 gives record 1; removing the spaces leaves 8 + 8 + 4
    // = 20 hex digits.
    std::string text = kRecords[i % 6];
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::shared_ptr<sim::Vuzuzod> PlugSampleDevice(int count) {
    // Reset first so the bus holds only this device.
    sim::Bus::instance().reset();
    auto device = std::make_shared<sim::Vuzuzod>();
    // The area starts with the count as two big-endian bytes, 5 giving 00 05, so only its low 16
    // bits are kept; each record then adds 10 bytes.
    std::vector<std::uint8_t> area{static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    for (int i = 0; i < count; ++i) {
        const std::string hex = SampleRecord(i);
        for (std::size_t k = 0; k < hex.size(); k += 2)
            area.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
    }
    device->setUserArea(area);
    sim::Bus::instance().plug(device);
    return device;
}

std::vector<std::string> UserRecords(const sim::Vuzuzod& device) {
    std::vector<std::uint8_t> area = device.userArea();
    // Reads the count back from the first two bytes, then prints record i from bytes 2 + 10i
    // onward as uppercase hex, matching SampleRecord's text; the area must hold 2 + 10 × count
    // bytes.
    int count = area[0] << 8 | area[1];
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
        std::string hex;
        char digits[3];
        for (int k = 0; k < 10; ++k) {
            std::snprintf(digits, sizeof digits, "%02X", area[static_cast<std::size_t>(2 + i * 10 + k)]);
            hex += digits;
        }
        records.push_back(hex);
    }
    return records;
}

std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vz-gui-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in pattern's own buffer, so pattern is the made path; on failure
    // the test is marked and the unfilled pattern is still returned.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary, so the text is written byte for byte, replacing any existing file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing file leaves the stream empty, so the result is an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace vzgui
