/*
 * Draws a plain-text label that paints a fitted form of its text while text() keeps the full
 * string: shownText works out how many lines fit the contents height and passes text, width and a
 * font-based width measure to plat::FitWholeText, paintEvent draws that result, and a context-menu
 * action copies the full text.
 */
#include "platform/qt/whole_text_label.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "platform/translation.h"
#include "platform/whole_text.h"

namespace vzqt {

WholeTextLabel::WholeTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    auto* copy = new QAction(QString::fromUtf8(plat::TrC("context menu", "Copy")), this);
    connect(copy, &QAction::triggered, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text());
    });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void WholeTextLabel::setWholeText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString WholeTextLabel::shownText() const {
    const QFontMetrics metrics(font());
    // Both max calls guard against zero: a 40-pixel-high rect with 16-pixel line spacing gives 2
    // lines, and a 10-pixel one still gives 1.
    const int lines = std::max(1, contentsRect().height() / std::max(1, metrics.lineSpacing()));
    auto measure = [&metrics](const std::u16string& line) {
        return metrics.horizontalAdvance(QString::fromStdU16String(line));
    };
    return QString::fromStdU16String(plat::FitWholeText(text().toStdU16String(), contentsRect().width(), lines, measure));
}

void WholeTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()) | Qt::TextExpandTabs, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

}  // namespace vzqt
