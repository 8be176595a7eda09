// The dialogs laid out for a language: the texts it gives, and the least
// even widening that lets each of them fit, never past the most a screen
// takes; nothing moves where every text fits already.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "resources/dialog_layout.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace {

const char* Same(const char* english) { return english; }

// A language whose every text runs 60 % longer.
const char* Longer(const char* english) {
    static std::map<std::string, std::string> made;
    std::string& text = made[english];
    if (text.empty()) text = std::string(english) + std::string(std::string(english).size() * 6 / 10, '~');
    return text.c_str();
}

const char* Endless(const char* english) {
    static const std::string wide(10000, 'W');
    return *english ? wide.c_str() : english;
}

// Three dialog units across for every character, a line every eight
// units down: a stand-in for a font.
bool FitsByLength(const res::ControlTemplate& control, const char* text) {
    const int lines = control.kind == res::ControlKind::StaticText ? std::max(1, control.height / 8) : 1;
    return 3 * static_cast<int>(res::WithoutAccessKey(text).size()) <= lines * control.width;
}

TEST(DialogLayout, NothingMovesWhereEveryTextFits) {
    const res::DialogTemplate& main = *res::FindDialogTemplate(res::kMainDialog);
    const res::ShownDialog shown = res::LayOutDialog(main, Same, FitsByLength);
    EXPECT_EQ(shown.widening, 1.0);
    EXPECT_EQ(shown.dialog.width, main.width);
    EXPECT_STREQ(shown.dialog.caption, main.caption);
    for (int i = 0; i < main.controlCount; ++i) {
        EXPECT_STREQ(shown.dialog.controls[i].text, main.controls[i].text);
        EXPECT_EQ(shown.dialog.controls[i].x, main.controls[i].x);
        EXPECT_EQ(shown.dialog.controls[i].width, main.controls[i].width);
    }
}

struct WideningCase {
    const char* name;
    res::Translate translate;
    bool fitsAtTheEnd;
};

class DialogWidening : public ::testing::TestWithParam<WideningCase> {};

// Longer texts: the least 5 % step at which all fit, the same step across
// for every control, heights and the picture's width kept, and the texts
// (moved with the layout) still those of the language. Texts no widening
// can hold: the most widening, not a loop without end.
TEST_P(DialogWidening, GrowsEvenlyByTheLeastStepThatFits) {
    const res::DialogTemplate& main = *res::FindDialogTemplate(res::kMainDialog);
    auto fits = [](const res::ControlTemplate& control, const char* text) {
        return control.kind != res::ControlKind::PushButton || FitsByLength(control, text);
    };
    res::ShownDialog shown = res::LayOutDialog(main, GetParam().translate, fits);
    const res::ShownDialog moved = std::move(shown);
    const double w = moved.widening;
    EXPECT_GT(w, 1.0);
    EXPECT_LE(w, res::kMostWidening);
    EXPECT_EQ(moved.dialog.width, static_cast<int>(std::lround(main.width * w)));
    bool allFit = true;
    for (int i = 0; i < main.controlCount; ++i) {
        const res::ControlTemplate& before = main.controls[i];
        const res::ControlTemplate& after = moved.dialog.controls[i];
        SCOPED_TRACE(before.text);
        EXPECT_STREQ(after.text, GetParam().translate(before.text));
        EXPECT_EQ(after.x, static_cast<int>(std::lround(before.x * w)));
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(after.width, before.kind == res::ControlKind::Bitmap ? before.width
                                                                       : static_cast<int>(std::lround(before.width * w)));
        if (*after.text && !fits(after, after.text)) allFit = false;
    }
    EXPECT_EQ(allFit, GetParam().fitsAtTheEnd);
    if (GetParam().fitsAtTheEnd) {
        // One step less, and some text would not fit.
        bool allFitBefore = true;
        for (int i = 0; i < main.controlCount; ++i) {
            res::ControlTemplate narrower = moved.dialog.controls[i];
            narrower.width = static_cast<int>(std::lround(main.controls[i].width * (w - 0.05)));
            if (*narrower.text && !fits(narrower, narrower.text)) allFitBefore = false;
        }
        EXPECT_FALSE(allFitBefore);
    } else {
        EXPECT_EQ(w, res::kMostWidening);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogWidening,
                         ::testing::Values(WideningCase{"longer", Longer, true},
                                           WideningCase{"endless", Endless, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DialogLayout, AccessKeysAreNotDrawn) {
    EXPECT_EQ(res::WithoutAccessKey("&Save As"), "Save As");
    EXPECT_EQ(res::WithoutAccessKey("Fish && &Chips"), "Fish & Chips");
    EXPECT_EQ(res::WithoutAccessKey("Ends with &"), "Ends with &");
    EXPECT_EQ(res::WithoutAccessKey(nullptr), "");
}

}  // namespace
