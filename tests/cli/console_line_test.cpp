// A progress line shown again over the one before it on a terminal: with
// escape sequences the rest of the old line is erased by one; a console
// that takes none gets spaces over what the shorter line leaves, and never
// an escape character.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console_terminal.h"

namespace {

TEST(ConsoleLine, ProgressLineCoversTheOneBeforeIt) {
    struct Case {
        const char* caption;
        std::size_t shownWidth;
        bool escapes;
        std::string expected;
        std::size_t width;
    } cases[] = {
        {"Reading User Data... 100%", 24, true, "\rReading User Data... 100%\033[K", 25},
        {"Finished !", 25, true, "\rFinished !\033[K", 10},
        {"Reading User Data... 100%", 24, false, "\rReading User Data... 100%", 25},
        {"Finished !", 25, false, "\rFinished !" + std::string(15, ' '), 10},
        // Columns, not bytes: "ü" and "點" take one each.
        {"Saved to Pünkte-點.txt", 25, false, "\rSaved to Pünkte-點.txt" + std::string(4, ' '), 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::size_t width = 99;
        const std::string line = console::RewriteLine(c.caption, c.shownWidth, c.escapes, &width);
        EXPECT_EQ(line, c.expected);
        EXPECT_EQ(width, c.width);
        if (!c.escapes) {
            EXPECT_EQ(line.find('\033'), std::string::npos);
        }
    }
}

}  // namespace
