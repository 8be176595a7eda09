// The calls of platform/ui.h on Qt 6 Widgets. Whatever thread calls, the
// windows are touched only on the GUI thread.
#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "platform/qt/boxes.h"
#include "platform/qt/dialog_host.h"
#include "platform/qt/gui_thread.h"
#include "platform/qt/whole_text_label.h"
#include "platform/shown_texts.h"
#include "platform/ui.h"

namespace {

// The device changed in some way the program must look into itself.
constexpr std::uintptr_t kDevicesChanged = 0x0007;

QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
    return widget->windowTitle();
}

void SetTextOf(QWidget* widget, const QString& text) {
    if (auto* whole = dynamic_cast<vzqt::WholeTextLabel*>(widget))
        whole->setWholeText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* frame = qobject_cast<QGroupBox*>(widget))
        frame->setTitle(text);
    else
        widget->setWindowTitle(text);
}

// Jobs that run on the GUI thread block its event loop; the controls they
// change are painted at once, so that the user sees the work move.
void PaintNow(QWidget* widget) {
    if (widget->isVisible()) widget->repaint();
}

QIcon* AppIcon() {
    static QIcon* icon = new QIcon(QStringLiteral(":/vuzuzod/icon.png"));
    return icon;
}

}  // namespace

namespace plat {

IconHandle LoadAppIcon(InstanceHandle, int) {
    return vzqt::OnGui([] { return reinterpret_cast<IconHandle>(AppIcon()); });
}

void RegisterControlClasses() {}

std::intptr_t RunModalDialog(InstanceHandle, int templateId, WindowHandle owner, DialogProc proc,
                             std::intptr_t param) {
    return vzqt::OnGui([&] { return vzqt::RunDialog(templateId, owner, proc, param); });
}

void EndDialog(WindowHandle dialog, std::intptr_t result) {
    vzqt::OnGui([&] { vzqt::EndDialogWindow(dialog, result); });
}

WindowHandle GetDialogItem(WindowHandle dialog, int id) {
    return vzqt::OnGui([&] { return vzqt::ItemHandle(dialog, id); });
}

// A worker's status and progress updates do not wait for the window: a
// report that waited for a repaint could miss its frame on the bus.
void SetDialogItemText(WindowHandle dialog, int id, const char* text) {
    TellShownControlText(dialog, id, text);
    vzqt::PostToGui([dialog, id, value = QString::fromUtf8(text ? text : "")] {
        if (QWidget* widget = vzqt::ItemWidget(dialog, id)) {
            SetTextOf(widget, value);
            PaintNow(widget);
        }
    });
}

void GetDialogItemText(WindowHandle dialog, int id, char* text, int size) {
    if (!text || size <= 0) return;
    vzqt::OnGui([&] {
        QByteArray value;
        if (QWidget* widget = vzqt::ItemWidget(dialog, id)) value = TextOf(widget).toUtf8();
        const auto n = std::min(static_cast<std::size_t>(value.size()), static_cast<std::size_t>(size - 1));
        if (n) std::memcpy(text, value.constData(), n);
        text[n] = '\0';
    });
}

void EnableDialogItem(WindowHandle dialog, int id, bool enable) {
    vzqt::OnGui([&] {
        if (QWidget* widget = vzqt::ItemWidget(dialog, id)) widget->setEnabled(enable);
    });
}

bool IsDialogItemEnabled(WindowHandle dialog, int id) {
    bool enabled = false;
    vzqt::OnGui([&] {
        if (QWidget* widget = vzqt::ItemWidget(dialog, id)) enabled = widget->isEnabled();
    });
    return enabled;
}

// Set before the dialog is shown, the focus goes where it was set when the
// window becomes active. The dialog itself holding it leaves Qt nothing to
// pick, so no button is under the focus.
void SetDialogFocus(WindowHandle dialog, int id) {
    vzqt::OnGui([&] {
        QWidget* window = vzqt::WindowWidget(dialog);
        if (!window) return;
        QWidget* item = vzqt::ItemWidget(dialog, id);
        if (!item || !item->isEnabled()) {
            window->setFocus(Qt::OtherFocusReason);
            return;
        }
        item->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(item)) edit->selectAll();
    });
}

void SetProgressRange(WindowHandle bar, int low, int high) {
    vzqt::OnGui([&] {
        if (auto* progress = qobject_cast<QProgressBar*>(vzqt::WindowWidget(bar))) progress->setRange(low, high);
    });
}

void SetProgressPosition(WindowHandle bar, int position) {
    vzqt::PostToGui([bar, position] {
        if (auto* progress = qobject_cast<QProgressBar*>(vzqt::WindowWidget(bar))) {
            // Qt ignores a value outside the range; the bar stops at its ends instead.
            progress->setValue(std::clamp(position, progress->minimum(), progress->maximum()));
            PaintNow(progress);
        }
    });
}

void SetWindowCaption(WindowHandle window, const char* caption) {
    vzqt::OnGui([&] {
        QWidget* widget = vzqt::WindowWidget(window);
        if (!widget) return;
        const QString text = QString::fromUtf8(caption ? caption : "");
        if (widget->isWindow())
            widget->setWindowTitle(text);
        else
            SetTextOf(widget, text);
    });
}

void SetWindowIcon(WindowHandle window, IconHandle icon) {
    vzqt::OnGui([&] {
        QWidget* widget = vzqt::WindowWidget(window);
        if (widget && icon) widget->setWindowIcon(*reinterpret_cast<QIcon*>(icon));
    });
}

void RepaintWindow(WindowHandle window) {
    vzqt::OnGui([&] {
        if (QWidget* widget = vzqt::WindowWidget(window)) PaintNow(widget);
    });
}

int ShowMessageBox(WindowHandle owner, const char* text, const char* title, std::uint32_t flags) {
    TellShownBox(owner, text, title, flags);
    const int answer = vzqt::OnGui([&] { return vzqt::ShowBox(owner, text, title, flags); });
    TellBoxAnswer(owner, text, title, flags, answer);
    return answer;
}

// A dialog window has no menu of its own here: the item goes to the menu
// its right button opens, which the controls without one of their own
// leave to the window.
void AddSystemMenuItem(WindowHandle dialog, std::uintptr_t command, const char* text) {
    vzqt::OnGui([&] {
        QWidget* window = vzqt::WindowWidget(dialog);
        if (!window) return;
        auto* item = new QAction(QString::fromUtf8(text ? text : ""), window);
        QObject::connect(item, &QAction::triggered, window,
                         [dialog, command] { vzqt::SendToDialog(dialog, kMsgSysCommand, command, 0); });
        window->addAction(item);
        window->setContextMenuPolicy(Qt::ActionsContextMenu);
    });
}

bool CopyToClipboard(WindowHandle, const char* text) {
    return vzqt::OnGui([&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        clipboard->setText(QString::fromUtf8(text ? text : ""));
        return true;
    });
}

bool ShowOpenFileDialog(FileDialogRequest* request) {
    return vzqt::OnGui([&] { return vzqt::ShowFileDialog(request, false); });
}

bool ShowSaveFileDialog(FileDialogRequest* request) {
    return vzqt::OnGui([&] { return vzqt::ShowFileDialog(request, true); });
}

void PostDialogMessage(WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    vzqt::PostMessage({dialog, message, wParam, lParam});
}

std::uint32_t WaitForThreadOnDialog(ThreadHandle thread, std::uint32_t timeoutMs) {
    return vzqt::WaitForThreadServingCalls(thread, timeoutMs);
}

void NotifyDeviceChange() { vzqt::PostToOpenDialogs(kMsgDeviceChange, kDevicesChanged, 0); }

void KeepWindowsResponsive() { vzqt::ProcessPaintEvents(); }

}  // namespace plat
