// A progress line shown again over the one before it on a terminal: with
// escape sequences the rest of the old line is erased by one; a console
// that takes none gets spaces over what the shorter line leaves, and never
// an escape character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console_output.h"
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


// Without a terminal a caption with a percentage is written at each 10 %
// step only: the percentage must be found also where the language puts a
// space before the sign, and a number too long for one never stops the run.
TEST(ConsoleLine, PercentagesInEveryLanguageAreWrittenAtTheirSteps) {
    if (console::IsTerminal(console::StdStream::Error))
        GTEST_SKIP() << "stderr is a terminal: captions are rewritten in place";
    struct Case {
        const char* name;
        std::vector<std::string> captions;
        std::vector<std::string> written;
    } cases[] = {
        {"no space", {"Sending... 1%", "Sending... 5%", "Sending... 12%"}, {"Sending... 1%", "Sending... 12%"}},
        {"space", {"Envoi... 1 %", "Envoi... 5 %", "Envoi... 12 %"}, {"Envoi... 1 %", "Envoi... 12 %"}},
        {"no-break space",
         {"Lecture... 1\xC2\xA0%", "Lecture... 5\xC2\xA0%", "Lecture... 12\xC2\xA0%"},
         {"Lecture... 1\xC2\xA0%", "Lecture... 12\xC2\xA0%"}},
        {"narrow no-break space",
         {"Transfert... 1\xE2\x80\xAF%", "Transfert... 5\xE2\x80\xAF%", "Transfert... 12\xE2\x80\xAF%"},
         {"Transfert... 1\xE2\x80\xAF%", "Transfert... 12\xE2\x80\xAF%"}},
        // Not a percentage: each caption once, and no exception.
        {"too long",
         {"Block 123456789012345%", "Block 123456789012346%"},
         {"Block 123456789012345%", "Block 123456789012346%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        for (const std::string& caption : c.captions) console::Output().progress(caption);
        const std::string err = testing::internal::GetCapturedStderr();
        std::string expected;
        for (const std::string& line : c.written) expected += line + "\n";
        EXPECT_EQ(err, expected);
    }
}

}  // namespace
