// Which lines of a settings file stand on their own: the ones QSettings would read as
// written are kept, the ones that would swallow their neighbours or are not text go.
#include "platform/settings/IniCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(IniCheck, JudgesEachLineOnItsOwn) {
    struct Case {
        std::string text;
        std::vector<int> unreadable;
        int settings;
    };
    const Case cases[] = {
        {"", {}, 0},
        {"a=1\nb=2", {}, 2},
        // Quotes and escapes as the writer makes them.
        {"a=\"x\\\"y\"", {}, 1},
        {"a=x\\\"y", {}, 1},
        {"a=x\\;y", {}, 1},
        {"a=\"x;y\"", {}, 1},
        {"a=1\\\\", {}, 1},
        {"a=1 ; a \"comment", {}, 1},
        {"  ; \"a comment", {}, 0},
        // Lines that would run into the next one.
        {"a=\"open", {1}, 0},
        {"# a \"note", {1}, 0},
        {"a=1\\", {1}, 0},
        // No value to lose.
        {"note", {}, 0},
        {"[General", {}, 0},
        {"[General]", {}, 0},
        // A value without a key.
        {"=1", {1}, 0},
        {"  = 1", {1}, 0},
        // Text, and bytes that are not.
        {"a=\tb", {}, 1},
        {"a=雪", {}, 1},
        {"a=\xf0\x9f\x8e\x84", {}, 1},
        {"\xef\xbb\xbf"s + "a=1", {}, 1}, // a byte-order mark
        {"a=\0"s, {1}, 0},
        {"a=\x7f", {1}, 0},
        {"a=\xc0\xaf", {1}, 0},         // overlong
        {"a=\xed\xa0\x80", {1}, 0},     // a surrogate
        {"a=\xe9\x9b", {1}, 0},         // cut short
        {"a=\xe9\x9b\x41", {1}, 0},     // a letter where a continuation byte belongs
        {"a=\xf4\x90\x80\x80", {1}, 0}, // above U+10FFFF
        {"a=\xff", {1}, 0},
        // "\r\n", "\n" and a lone "\r" each end one line.
        {"a=\"\r\nb=\"\rc=1\n\nd=\x01", {1, 2, 5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const IniCheck check = checkIni(c.text);
        EXPECT_EQ(check.unreadable, c.unreadable);
        EXPECT_EQ(check.settings, c.settings);
    }
}

TEST(IniCheck, TheReadableTextKeepsEveryOtherLineInOrder) {
    const IniCheck check =
        checkIni("[General]\r\n; note\r\namount=0.5\r\nwind=\"0.3\r\nodd\r\nsnowing=false");
    EXPECT_EQ(check.readable, "[General]\n; note\namount=0.5\nodd\nsnowing=false\n");
    EXPECT_EQ(check.unreadable, std::vector<int>{4});
    EXPECT_EQ(check.settings, 2);
    // What QSettings drops when it writes: the comment and the note.
    EXPECT_EQ(check.comments, std::vector<int>{2});
    EXPECT_EQ(check.notes, std::vector<int>{5});
}

} // namespace
