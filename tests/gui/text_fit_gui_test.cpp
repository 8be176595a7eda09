// Every text of the dialogs whole in its control, in whichever language the
// run is given (--language=xx; CTest runs each of the program's languages
// and the pseudo-language, at 96 and at 144 DPI): a button's between its
// edges as the style draws it, a frame's label inside the frame, a label's
// lines inside the label. In the pseudo-language, every text the dialogs'
// description gives shows its markers: none escaped the catalog.
#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qt/whole_text_label.h"
#include "platform/translation.h"
#include "resources/dialog_layout.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "tests/gui/gui_fixture.h"

namespace vzgui {
namespace {

bool InPseudoLanguage() { return std::strcmp(plat::LanguageCode(), "pseudo") == 0; }

// Qt's buttons and labels take "&&" for "&" and a single "&" for the access key.
QString Drawn(const QString& text) { return QString::fromStdString(res::WithoutAccessKey(text.toUtf8().constData())); }

void ExpectButtonWhole(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(Drawn(button->text())), contents.width())
        << "button \"" << button->text().toStdString() << "\" is cut off";
}

void ExpectFrameLabelWhole(QGroupBox* frame) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = frame->alignment();
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    const QString title = frame->title();
    EXPECT_GE(label.width(), frame->fontMetrics().horizontalAdvance(Drawn(title))) << title.toStdString();
    EXPECT_LE(label.right(), frame->width() - 1) << "frame \"" << title.toStdString() << "\" is cut off";
}

void ExpectLabelWhole(QLabel* label) {
    const QRect room = label->contentsRect();
    const QString text = label->buddy() ? Drawn(label->text()) : label->text();
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text);
    EXPECT_LE(needed.width(), room.width()) << "label \"" << text.toStdString() << "\" runs past its side";
    EXPECT_LE(needed.height(), room.height()) << "label \"" << text.toStdString() << "\" has more lines than room";
}

// The texts of the dialog's own description: its frames, buttons and
// labels, and the window's caption where the program keeps it (the main
// dialog's caption, like every text the program sets, is the program's).
std::vector<std::pair<QString, QString>> DescribedTexts(int templateId, QDialog* dialog) {
    const res::DialogTemplate* tmpl = res::FindDialogTemplate(templateId);
    std::vector<std::pair<QString, QString>> texts;
    if (templateId != res::kMainDialog) texts.emplace_back(QString::fromUtf8(tmpl->caption), dialog->windowTitle());
    for (int i = 0; i < tmpl->controlCount; ++i) {
        const res::ControlTemplate& ct = tmpl->controls[i];
        if (ct.kind == res::ControlKind::Bitmap || !ct.text || !ct.text[0]) continue;
        if (ct.kind == res::ControlKind::StaticText && ct.id >= 0) continue;
        for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (widget->property("templateIndex").toInt() != i || !widget->property("templateIndex").isValid())
                continue;
            QString shown;
            if (auto* button = qobject_cast<QPushButton*>(widget)) shown = button->text();
            if (auto* frame = qobject_cast<QGroupBox*>(widget)) shown = frame->title();
            if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
            texts.emplace_back(QString::fromUtf8(ct.text), shown);
        }
    }
    return texts;
}

void ExpectEveryTextWhole(int templateId) {
    QDialog* dialog = OpenDialog(templateId);
    ASSERT_NE(dialog, nullptr);
    SCOPED_TRACE("dialog " + std::to_string(templateId) + " in " + plat::LanguageCode());
    for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!widget->isVisible()) continue;
        if (auto* button = qobject_cast<QPushButton*>(widget)) ExpectButtonWhole(button);
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) ExpectFrameLabelWhole(frame);
        // A whole-text line shortens its own texts (its test is the status line's).
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && !dynamic_cast<vzqt::WholeTextLabel*>(label) && label->pixmap().isNull()) ExpectLabelWhole(label);
    }
    for (const auto& [english, shown] : DescribedTexts(templateId, dialog)) {
        EXPECT_FALSE(shown.isEmpty()) << english.toStdString();
        if (InPseudoLanguage()) {
            EXPECT_TRUE(shown.contains(QStringLiteral("⟪"))) << "\"" << shown.toStdString() << "\" escaped the catalog";
        }
    }
    // The items of the window's own menu (Copy details) are the program's
    // words too.
    if (templateId == res::kMainDialog) {
        EXPECT_FALSE(dialog->actions().isEmpty()) << "the window's menu has no item";
    }
    if (InPseudoLanguage()) {
        for (QAction* item : dialog->actions()) {
            EXPECT_TRUE(item->text().contains(QStringLiteral("⟪")))
                << "menu item \"" << item->text().toStdString() << "\" escaped the catalog";
        }
    }
}

bool Linked() {
    return OpenDialog(res::kMainDialog) && !ControlText(res::kMainDialog, res::kModeText).isEmpty() &&
           sim::Bus::instance().pendingReadCount() >= 1;
}

class TextFitGuiTest : public GuiTest {};

// The main dialog linked (a mode, a gauge, the notice of the simulated
// program), dialog 116, then the main dialog unlinked with its advice.
TEST_F(TextFitGuiTest, EveryTextOfTheDialogsIsWhole) {
    driver.when("linked", Linked, [] { ExpectEveryTextWhole(res::kMainDialog); })
        .clickWhenEnabled(res::kMainDialog, res::kReadUserDataButton)
        .when("dialog 116", [] { return OpenDialog(res::kSaveUserDataDialog) != nullptr; },
              [] {
                  ExpectEveryTextWhole(res::kSaveUserDataDialog);
                  Click(Control<QPushButton>(res::kSaveUserDataDialog, res::kCancelButton));
              })
        .when("dialog 116 closed", [] { return OpenDialog(res::kSaveUserDataDialog) == nullptr; },
              [] { sim::Bus::instance().unplug(sim::Bus::kDefaultPath); })
        .when("unlinked", [] { return !ControlText(res::kMainDialog, res::kLinkAdviceText).isEmpty(); },
              [] { ExpectEveryTextWhole(res::kMainDialog); })
        .exitProgram();
    EXPECT_EQ(driver.run(vz::kSimulatedToolboxProgram), 0);
}

// The patterns of a file dialog's type, as Qt lists them: its last parentheses.
QString Patterns(const QString& filter) { return filter.mid(filter.lastIndexOf(QLatin1Char('('))); }

// Write User Data's open dialog: its types named in the language, their
// patterns as they are, Qt's own words (its Open button) in the language too.
TEST_F(TextFitGuiTest, FileTypesAreNamedInTheLanguage) {
    const QStringList english = {"All point files (*.txt *.gpx *.kml *.kmz *.geojson *.json *.csv *.ov2)",
                                 "User Point File (*.txt)", "GPX (*.gpx)", "KML (*.kml)", "KMZ (*.kmz)",
                                 "GeoJSON (*.geojson *.json)", "CSV (*.csv)", "OV2 (*.ov2)", "All files (*)"};
    driver.clickWhenEnabled(res::kMainDialog, res::kWriteUserDataButton)
        .when("the open dialog", [] { return OpenFileDialog() != nullptr; },
              [&english] {
                  QFileDialog* dialog = OpenFileDialog();
                  const QStringList shown = dialog->nameFilters();
                  const bool inEnglish = std::strcmp(plat::LanguageCode(), "en") == 0;
                  // Another folder may add types of its own: those the list had are there, in order.
                  qsizetype at = 0;
                  for (const QString& type : english) {
                      while (at < shown.size() && Patterns(shown[at]) != Patterns(type)) ++at;
                      ASSERT_LT(at, shown.size()) << type.toStdString() << " is missing from "
                                                  << shown.join(QStringLiteral(" | ")).toStdString();
                      // Formats keep their names; the other types are named in the language.
                      const bool format = !type.contains(QLatin1String("file"), Qt::CaseInsensitive);
                      EXPECT_EQ(shown[at] == type, inEnglish || format) << shown[at].toStdString();
                      if (InPseudoLanguage() && !format) {
                          EXPECT_TRUE(shown[at].contains(QStringLiteral("⟪"))) << shown[at].toStdString();
                      }
                      ++at;
                  }
                  if (!inEnglish && !InPseudoLanguage()) {
                      EXPECT_NE(FileDialogAcceptButton(dialog)->text(), QStringLiteral("&Open"))
                          << "Qt's own words are not in " << plat::LanguageCode();
                  }
                  dialog->reject();
              })
        .when("the job ended", [] { return Control(res::kMainDialog, res::kWriteUserDataButton)->isEnabled(); },
              [] {})
        .exitProgram();
    EXPECT_EQ(driver.run(vz::kSimulatedToolboxProgram), 0);
}

// The run is in the language it was given, or says why not.
TEST_F(TextFitGuiTest, RunsInTheLanguageAsked) {
    const char* asked = std::getenv("VUZUZOD_LANGUAGE");
    if (!asked || std::strcmp(asked, "en") == 0) GTEST_SKIP() << "only in the runs in another language";
    if (std::strcmp(plat::LanguageCode(), asked) != 0)
        GTEST_SKIP() << "this build has no catalog for \"" << asked << "\" (shown in " << plat::LanguageCode()
                     << "): the texts above were checked in that language";
    const res::ShownDialog shown = res::LayOutDialog(*res::FindDialogTemplate(res::kMainDialog), plat::Tr,
                                                     [](const res::ControlTemplate&, const char*) { return true; });
    EXPECT_STRNE(shown.texts.back().c_str(), res::FindDialogTemplate(res::kMainDialog)->caption)
        << "the caption is not translated";
}

}  // namespace
}  // namespace vzgui
