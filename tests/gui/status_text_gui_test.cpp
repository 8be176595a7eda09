// The status line shows a result whole: every line it shows fits, nothing
// in the middle is lost without the mark of it, and the whole text stays in
// the tooltip and behind "Copy". Run at 96 and at 144 DPI (a screen of
// the offscreen platform's configuration).
#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/qt/whole_text_label.h"
#include "platform/ui.h"
#include "core/app_state.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

// What the shown text must be of the whole: all of it, or its two ends around one mark.
void ExpectShownWhole(const vzqt::WholeTextLabel& label, const QString& whole) {
    const QString shown = label.shownText();
    const QStringList lines = shown.split(u'\n');
    const QFontMetrics metrics(label.font());
    EXPECT_LE(lines.size(), 2) << shown.toStdString();
    EXPECT_LE(lines.size() * metrics.lineSpacing(), label.contentsRect().height() + metrics.leading());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), label.contentsRect().width()) << line.toStdString();
    QString flat = shown;
    flat.remove(u'\n');
    QString wholeFlat = whole;
    wholeFlat.remove(u' ');
    flat.remove(u' ');
    const qsizetype mark = flat.indexOf(QChar(0x2026));
    if (mark < 0) {
        EXPECT_EQ(flat, wholeFlat) << "shown: " << shown.toStdString();
        return;
    }
    const QString head = flat.left(mark), tail = flat.mid(mark + 1);
    EXPECT_TRUE(wholeFlat.startsWith(head)) << shown.toStdString();
    EXPECT_TRUE(wholeFlat.endsWith(tail)) << shown.toStdString();
    EXPECT_FALSE(head.isEmpty() || tail.isEmpty()) << "both ends are kept: " << shown.toStdString();
}

using StatusTextGuiTest = GuiTest;

TEST_F(StatusTextGuiTest, ResultsAreShownWholeOrShortenedInTheMiddle) {
    // The screen's resolution, as the test's platform names it ("...dpi144...").
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const qsizetype at = platform.indexOf("dpi");
    const QByteArray dpi = at < 0 ? QByteArray() : platform.mid(at + 3, 3);
    const QString longPath = "/home/owner/Documents/VUZUZOD backups/2026 summer trip through the mountains/"
                             "second week/points-home1.txt";
    struct Case {
        const char* what;
        QString text;
        bool shortened;
    };
    const Case cases[] = {
        {"short", "Read All User Points...Done", false},
        {"two lines", "Finished ! Wrote 810 user points and read them back; the VUZUZOD holds 815 of 819.", false},
        {"long path", "Saved 5 user points to " + longPath, true},
        {"one long word", QString(400, u'x'), true},
        {"empty", "", false},
    };
    driver
        .when("linked", LinkSettled,
              [&] {
                  auto* label = dynamic_cast<vzqt::WholeTextLabel*>(Control(res::kMainDialog, res::kStatusText));
                  ASSERT_NE(label, nullptr);
                  // The dialog's points in device pixels: 8 points are 10.7 at 96 DPI, 16
                  // at 144 (Qt may draw them as 11 pixels scaled by 1.5).
                  const int fontDpi = dpi.isEmpty() ? 96 : dpi.toInt();
                  const int points = res::FindDialogTemplate(res::kMainDialog)->fontPoints;
                  EXPECT_NEAR(QFontInfo(label->font()).pixelSize() * label->devicePixelRatioF(),
                              points * fontDpi / 72.0, 1.0);
                  for (const Case& c : cases) {
                      SCOPED_TRACE(c.what);
                      plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText, c.text.toUtf8().constData());
                      // The program reads back, and the user hovers over, the whole text.
                      EXPECT_TRUE(QTest::qWaitFor(
                          [&] { return ControlText(res::kMainDialog, res::kStatusText) == c.text; }, 2000));
                      EXPECT_EQ(label->toolTip(), c.text);
                      EXPECT_EQ(label->shownText().contains(QChar(0x2026)), c.shortened) << label->shownText().toStdString();
                      ExpectShownWhole(*label, c.text);
                  }
                  // The long path keeps its file name in sight.
                  const QString saved = "Saved 5 user points to " + longPath;
                  plat::SetDialogItemText(vz::g_app.hDlg, res::kStatusText, saved.toUtf8().constData());
                  EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == saved; }, 2000));
                  EXPECT_TRUE(label->shownText().endsWith("points-home1.txt")) << label->shownText().toStdString();
                  EXPECT_TRUE(label->shownText().startsWith("Saved 5 user points")) << label->shownText().toStdString();
                  // "Copy" puts the whole text on the clipboard, not what is shown.
                  ASSERT_EQ(label->actions().size(), 1);
                  EXPECT_EQ(label->contextMenuPolicy(), Qt::ActionsContextMenu);
                  label->actions().front()->trigger();
                  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Saved 5 user points to " + longPath);
              })
        .exitProgram();
    EXPECT_EQ(driver.run(), 0);
}

}  // namespace
}  // namespace vzgui
