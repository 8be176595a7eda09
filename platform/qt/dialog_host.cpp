/*
 * Builds dialogs from resource templates out of Qt widgets and runs them. Each dialog and each
 * control with an id gets an opaque handle, and the global dialogs and controls maps turn those
 * handles back into records. RunDialog lays out the template, builds a DialogWindow and its
 * controls, sends the init message to the dialog procedure and runs the window modally. The dialog
 * runs until EndDialogWindow marks its record ended, after which Forget drops the records and
 * deletes the window. Keys, the close box and button clicks all reach the procedure as messages
 * through Send, which drops them once a dialog has ended.
 */
#include "platform/qt/dialog_host.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <map>
#include <vector>

#include "platform/qt/gui_thread.h"
#include "platform/qt/session_hold.h"
#include "platform/qt/whole_text_label.h"
#include "platform/translation.h"
#include "resources/dialog_layout.h"
#include "resources/resource_ids.h"

namespace vzqt {

namespace {

// What Esc and Enter send when the template names no default button.
constexpr int kIdOk = 1;
// Esc always sends this id, whichever button is the default.
constexpr int kIdCancel = 2;

// window is a QPointer, so it reads null once Qt has deleted the widget. items maps each control
// id to that control's handle.
struct DialogRecord {
    QPointer<QDialog> window;
    plat::DialogProc proc = nullptr;
    int templateId = 0;
    int defaultId = kIdOk;
    // Set once, by EndDialogWindow. After that Send drops messages, and result holds what
    // RunDialog returns.
    bool ended = false;
    std::intptr_t result = 0;
    std::map<int, plat::WindowHandle> items;
};

struct ControlRecord {
    QPointer<QWidget> widget;
    plat::WindowHandle dialog = nullptr;
};

// Ordered by handle, and since handles only grow, iterating visits dialogs in the order they were
// opened.
std::map<plat::WindowHandle, DialogRecord> dialogs;
std::map<plat::WindowHandle, ControlRecord> controls;
// Never reused: a handle kept after its dialog closed names nothing.
std::uintptr_t nextHandle = 0x10000;

// Handles are counters and not pointers: the first is 0x10000, the next 0x10010, and so on.
plat::WindowHandle NewHandle() {
    auto handle = reinterpret_cast<plat::WindowHandle>(nextHandle);
    nextHandle += 0x10;
    return handle;
}

DialogRecord* FindDialog(plat::WindowHandle handle) {
    auto it = dialogs.find(handle);
    return it == dialogs.end() ? nullptr : &it->second;
}

// Returns 0 without calling anything when the dialog is unknown, already ended, or has no
// procedure.
std::intptr_t Send(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    DialogRecord* record = FindDialog(dialog);
    if (!record || record->ended || !record->proc) return 0;
    return record->proc(dialog, message, wParam, lParam);
}

// Only the dialog procedure ends a dialog: Esc, Enter and the close box
// become messages to it, as on the system the dialogs were designed for.
class DialogWindow : public QDialog {
public:
    DialogWindow(QWidget* parent, plat::WindowHandle handle) : QDialog(parent), handle_(handle) {}

    // Empty, so none of Qt's own ways of rejecting can close the window; only done() from
    // EndDialogWindow ends exec.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                event->accept();
                Send(handle_, plat::kMsgCommand, kIdCancel, 0);
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                event->accept();
                SendDefaultCommand();
                return;
            default: QDialog::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        // Ignored so the window stays open; the procedure decides what closing means.
        event->ignore();
        Send(handle_, plat::kMsgSysCommand, plat::kSysCommandClose, 0);
    }

private:
    // If the default button is disabled nothing is sent. If the default id has no control, the
    // command is still sent.
    void SendDefaultCommand() {
        DialogRecord* record = FindDialog(handle_);
        if (!record) return;
        auto it = record->items.find(record->defaultId);
        if (it != record->items.end()) {
            QWidget* button = controls[it->second].widget;
            if (button && !button->isEnabled()) return;
        }
        Send(handle_, plat::kMsgCommand, static_cast<std::uintptr_t>(record->defaultId), 0);
    }

    plat::WindowHandle handle_;
};

Qt::Alignment TextAlignment(std::uint32_t style) {
    Qt::Alignment horizontal = (style & res::kStyleAlignRight) ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment vertical = (style & res::kStyleCenterVertical) ? Qt::AlignVCenter : Qt::AlignTop;
    return horizontal | vertical;
}

// Only the logo is known. Any other id gives an empty path and so a null pixmap.
QString ImagePath(int imageId) {
    return imageId == res::kLogoBitmap ? QStringLiteral(":/vuzuzod/logo.bmp") : QString();
}

// Returns null for a kind it does not build, and the caller then skips that entry.
QWidget* BuildControl(QDialog* window, plat::WindowHandle dialog, const res::ControlTemplate& ct) {
    const QString text = QString::fromUtf8(ct.text ? ct.text : "");
    const Qt::FocusPolicy focus = (ct.style & res::kStyleTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
    switch (ct.kind) {
        case res::ControlKind::PushButton: {
            auto* button = new QPushButton(text, window);
            // Enter is the dialog's to handle, never a focused button's.
            button->setAutoDefault(false);
            button->setDefault((ct.style & res::kStyleDefaultButton) != 0);
            button->setFocusPolicy(focus);
            // Only the low 16 bits travel as the command, so an id of 0x10001 would send 1.
            const auto id = static_cast<std::uintptr_t>(ct.id & 0xFFFF);
            QObject::connect(button, &QPushButton::clicked, window,
                             [dialog, id] { Send(dialog, plat::kMsgCommand, id, 0); });
            return button;
        }
        case res::ControlKind::StaticText: {
            if (ct.style & res::kStyleWholeText) {
                auto* whole = new WholeTextLabel(window);
                whole->setWholeText(text);
                whole->setAlignment(TextAlignment(ct.style));
                return whole;
            }
            auto* label = new QLabel(text, window);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(TextAlignment(ct.style));
            label->setWordWrap(true);
            return label;
        }
        case res::ControlKind::GroupBox: return new QGroupBox(text, window);
        case res::ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(window);
            // A range of 0 to 100, so the value set later is a percent.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case res::ControlKind::Bitmap: {
            auto* label = new QLabel(window);
            label->setPixmap(QPixmap(ImagePath(ct.imageId)));
            label->setAccessibleName(text);
            return label;
        }
        case res::ControlKind::Edit: {
            auto* edit = new QLineEdit(text, window);
            edit->setFrame((ct.style & res::kStyleBorder) != 0);
            edit->setFocusPolicy(focus);
            return edit;
        }
    }
    return nullptr;
}

// Controls are made in template order, and Qt's default tab order follows the order widgets are
// created.
void BuildControls(QDialog* window, plat::WindowHandle dialog, DialogRecord& record,
                   const res::DialogTemplate& tmpl, const QFont& font) {
    std::vector<QWidget*> frames;
    QLabel* previousLabel = nullptr;
    for (int i = 0; i < tmpl.controlCount; ++i) {
        const res::ControlTemplate& ct = tmpl.controls[i];
        QWidget* widget = BuildControl(window, dialog, ct);
        // As on Windows, the text just before an edit names it to screen readers.
        if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && previousLabel) previousLabel->setBuddy(edit);
        // A bar is named by its label just before it, as on Windows.
        if (auto* bar = qobject_cast<QProgressBar*>(widget); bar && previousLabel && !previousLabel->text().isEmpty())
            bar->setAccessibleName(previousLabel->text());
        // This is cleared for any control that is not static text, so a label names only the
        // control directly after it.
        previousLabel = ct.kind == res::ControlKind::StaticText ? qobject_cast<QLabel*>(widget) : nullptr;
        if (!widget) continue;
        QRect rect = DialogUnitsToPixels(font, ct.x, ct.y, ct.width, ct.height);
        // A picture keeps its own size, as a static bitmap does.
        if (auto* label = qobject_cast<QLabel*>(widget); label && ct.kind == res::ControlKind::Bitmap)
            rect.setSize(label->pixmap().size());
        widget->setGeometry(rect);
        // Controls with an id are named ctl<id> and the others item<index>, which gives tests
        // stable names to find them by.
        widget->setObjectName(ct.id >= 0 ? QStringLiteral("ctl%1").arg(ct.id) : QStringLiteral("item%1").arg(i));
        widget->setProperty("templateIndex", i);
        if (ct.kind == res::ControlKind::GroupBox) frames.push_back(widget);
        // If several controls have the default style, the last one wins.
        if (ct.style & res::kStyleDefaultButton) record.defaultId = ct.id;
        // Only controls with a non-negative id get a handle and can be reached through ItemHandle.
        if (ct.id >= 0) {
            plat::WindowHandle handle = NewHandle();
            controls[handle] = ControlRecord{widget, dialog};
            record.items[ct.id] = handle;
        }
    }
    // Frames are drawn behind what they frame, never over it.
    for (QWidget* frame : frames) frame->lower();
}

// Pixels at the screen's resolution that are 96 DPI's `pixels`.
int ScaledPixels(int pixels) {
    // At 144 DPI, 6 pixels become 9; with no screen, 96 DPI is assumed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return qRound(pixels * dpi / 96.0);
}

// Whether a text shows whole in a control of the template's kind and
// place: a button's beside its edges, a frame's label beside its corners,
// a static's on as many lines as the control is high. The margins are the
// ones the Win32 dialogs need, which are no smaller than Qt's styles.
bool TextFits(const QFont& font, const res::ControlTemplate& ct, const char* text) {
    const QRect rect = DialogUnitsToPixels(font, ct.x, ct.y, ct.width, ct.height);
    const QFontMetrics metrics(font);
    // Text the program sets into a numbered static is measured as given. Other text is measured as
    // shown, with WithoutAccessKey applied.
    const bool setByProgram = ct.kind == res::ControlKind::StaticText && ct.id >= 0;
    const QString shown = QString::fromStdString(setByProgram ? std::string(text) : res::WithoutAccessKey(text));
    switch (ct.kind) {
        case res::ControlKind::PushButton:
            return metrics.horizontalAdvance(shown) <= rect.width() - 2 * ScaledPixels(6);
        case res::ControlKind::GroupBox:
            return metrics.horizontalAdvance(shown) <= rect.width() - 2 * ScaledPixels(9);
        case res::ControlKind::StaticText: {
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, rect.width(), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, shown);
            return needed.width() <= rect.width() && needed.height() <= rect.height();
        }
        default: return true;
    }
}

// The window gets a fixed size from the template and is centred on the screen's available area.
void PlaceWindow(QDialog* window, const res::DialogTemplate& tmpl, const QFont& font) {
    const QRect client = DialogUnitsToPixels(font, 0, 0, tmpl.width, tmpl.height);
    window->setFixedSize(client.size());
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(client.width() / 2, client.height() / 2));
}

Qt::WindowFlags WindowFlags(const res::DialogTemplate& tmpl) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    // The minimise button appears only when the template asks for it; there is never a maximise
    // button.
    if (tmpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// The dialog leaves the open list first, then its control records go, then the window (which takes
// its child controls with it), and finally the dialog record. A window Qt has already deleted is
// null here, and deleting null does nothing.
void Forget(plat::WindowHandle dialog) {
    RemoveOpenDialog(dialog);
    DialogRecord* record = FindDialog(dialog);
    if (!record) return;
    for (const auto& item : record->items) controls.erase(item.second);
    delete record->window.data();
    dialogs.erase(dialog);
}

}  // namespace

QFont DialogFont(const res::DialogTemplate& dialog) {
    QFont font(QString::fromUtf8(dialog.fontName));
    font.setPointSize(dialog.fontPoints);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// For example, if the 52 letters are 312 px wide, across(4) = (1248 + 104) / 208 = 6; with a 16 px
// line height, down(8) = (128 + 4) / 8 = 16.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    // Horizontal units are a quarter of the average width of the 52 letters,
    // vertical units an eighth of the font's height; both rounded to nearest.
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int lineHeight = metrics.height();
    // 208 is 52 letters times 4 units. Adding half the divisor before dividing rounds to the
    // nearest pixel.
    auto across = [letters](int units) { return (units * letters + 104) / 208; };
    auto down = [lineHeight](int units) { return (units * lineHeight + 4) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

// Returns the value given to EndDialogWindow, or -1 if the template is unknown or the dialog was
// never ended.
std::intptr_t RunDialog(int templateId, plat::WindowHandle owner, plat::DialogProc proc, std::intptr_t param) {
    const res::DialogTemplate* description = res::FindDialogTemplate(templateId);
    if (!description) return -1;
    // In the owner's language, and as wide as its texts need.
    const res::ShownDialog shown = res::LayOutDialog(*description, plat::Tr, [&](const res::ControlTemplate& ct,
                                                                                  const char* text) {
        // Each text is measured in the template's own font to decide how wide the dialog must
        // grow.
        return TextFits(DialogFont(*description), ct, text);
    });
    const res::DialogTemplate* tmpl = &shown.dialog;
    // The program ends when its main dialog does, not when its last window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    WatchSessionEnd();

    const plat::WindowHandle handle = NewHandle();
    DialogRecord& record = dialogs[handle];
    record.proc = proc;
    record.templateId = templateId;
    auto* window = new DialogWindow(OwnerWindow(owner), handle);
    record.window = window;
    window->setObjectName(QStringLiteral("dialog%1").arg(templateId));
    window->setWindowFlags(WindowFlags(*tmpl));
    window->setWindowTitle(QString::fromUtf8(tmpl->caption));
    const QFont font = DialogFont(*tmpl);
    window->setFont(font);
    BuildControls(window, handle, record, *tmpl, font);
    PlaceWindow(window, *tmpl, font);
    AddOpenDialog(handle);

    // The procedure gets param with the init message before the window is shown, and it may end
    // the dialog right there.
    if (proc) proc(handle, plat::kMsgInitDialog, 0, param);
    // A dialog ended while it initialised is never shown.
    if (!record.ended) window->exec();
    const std::intptr_t result = record.ended ? record.result : -1;
    Forget(handle);
    return result;
}

// Only the first end counts; later calls change neither the result nor the window.
void EndDialogWindow(plat::WindowHandle dialog, std::intptr_t result) {
    DialogRecord* record = FindDialog(dialog);
    if (!record || record->ended) return;
    record->ended = true;
    record->result = result;
    RemoveOpenDialog(dialog);
    // done() leaves the exec loop in RunDialog, which then reads the result and forgets the
    // dialog.
    if (record->window) record->window->done(QDialog::Accepted);
}

// Dialog handles are looked up first, then control handles; the result is null when the handle is
// neither.
QWidget* WindowWidget(plat::WindowHandle window) {
    if (DialogRecord* record = FindDialog(window)) return record->window;
    auto it = controls.find(window);
    return it == controls.end() ? nullptr : it->second.widget.data();
}

QWidget* OwnerWindow(plat::WindowHandle window) {
    QWidget* widget = WindowWidget(window);
    return widget ? widget->window() : nullptr;
}

plat::WindowHandle ItemHandle(plat::WindowHandle dialog, int id) {
    DialogRecord* record = FindDialog(dialog);
    if (!record) return nullptr;
    auto it = record->items.find(id);
    return it == record->items.end() ? nullptr : it->second;
}

QWidget* ItemWidget(plat::WindowHandle dialog, int id) { return WindowWidget(ItemHandle(dialog, id)); }

// The result is in increasing handle order, which is the order the dialogs were opened.
std::vector<plat::WindowHandle> OpenDialogHandles() {
    // Handles are handed out in increasing order.
    std::vector<plat::WindowHandle> open;
    for (const auto& [handle, record] : dialogs)
        if (!record.ended) open.push_back(handle);
    return open;
}

std::intptr_t SendToDialog(plat::WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    return Send(dialog, message, wParam, lParam);
}

void DeliverPostedMessage(const PostedMessage& message) {
    // Posted messages also go through Send, so any left for an ended or forgotten dialog are
    // dropped.
    Send(message.dialog, message.message, message.wParam, message.lParam);
}

}  // namespace vzqt
