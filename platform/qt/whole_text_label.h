// A static text that shows its text whole: the lines the control has room
// for, shortened in the middle where it must be, the whole text as its
// tooltip and behind a "Copy" item of its context menu. text() stays the
// whole text, for the program and for screen readers.
#pragma once

#include <QLabel>

namespace vzqt {

class WholeTextLabel : public QLabel {
public:
    explicit WholeTextLabel(QWidget* parent);

    // What the control shows, its lines joined by a line feed.
    QString shownText() const;
    // Sets the text and its tooltip together.
    void setWholeText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vzqt
