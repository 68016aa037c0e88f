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

// Malformed UTF-8 of every kind makes its line unreadable, wherever it stands in the
// value; the well-formed neighbours at each boundary stay text.
TEST(IniCheck, MalformedUtf8IsNeverText) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case malformed[] = {
        {"overlong 2-byte NUL", "\xc0\x80"},
        {"overlong 2-byte '/'", "\xc1\xbf"},
        {"overlong 3-byte NUL", "\xe0\x80\x80"},
        {"overlong 3-byte U+07FF", "\xe0\x9f\xbf"},
        {"overlong 4-byte NUL", "\xf0\x80\x80\x80"},
        {"overlong 4-byte U+FFFF", "\xf0\x8f\xbf\xbf"},
        {"5-byte form", "\xf8\x88\x80\x80\x80"},
        {"6-byte form", "\xfc\x84\x80\x80\x80\x80"},
        {"first high surrogate", "\xed\xa0\x80"},
        {"last low surrogate", "\xed\xbf\xbf"},
        {"surrogate pair as CESU-8", "\xed\xa0\xbd\xed\xb8\x80"},
        {"lone continuation byte", "\x80"},
        {"last continuation byte", "\xbf"},
        {"2-byte lead alone", "\xc3"},
        {"3-byte lead with one of two", "\xe2\x82"},
        {"4-byte lead with two of three", "\xf0\x9f\x8e"},
        {"4-byte lead alone", "\xf4"},
        {"U+110000", "\xf4\x90\x80\x80"},
        {"past U+10FFFF from F5", "\xf5\x80\x80\x80"},
        {"FE", "\xfe"},
        {"FF", "\xff"},
        {"ASCII in the middle of a 3-byte form", "\xe2\x41\xac"},
    };
    for (const Case& c : malformed)
        for (const std::string& line : {"a=" + c.bytes, "a=" + c.bytes + "x", "a=x" + c.bytes + " y", c.bytes + "=1"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + testing::PrintToString(line));
            const IniCheck check = checkIni(line + "\nb=1");
            EXPECT_EQ(check.unreadable, std::vector<int>{1});
            EXPECT_EQ(check.settings, 1) << "the next line is kept";
        }
    const Case wellFormed[] = {
        {"U+0080", "\xc2\x80"},         {"U+07FF", "\xdf\xbf"},         {"U+0800", "\xe0\xa0\x80"},
        {"U+D7FF", "\xed\x9f\xbf"},     {"U+E000", "\xee\x80\x80"},     {"U+FFFD", "\xef\xbf\xbd"},
        {"U+FFFF", "\xef\xbf\xbf"},     {"U+10000", "\xf0\x90\x80\x80"}, {"U+10FFFF", "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : wellFormed) {
        SCOPED_TRACE(c.what);
        const IniCheck check = checkIni("a=" + c.bytes + "\nb=" + c.bytes + "x");
        EXPECT_TRUE(check.unreadable.empty());
        EXPECT_EQ(check.settings, 2);
    }
}

// Every lead byte against every second byte, the rest continuation bytes: text
// exactly when the sequence decodes to a scalar value in its shortest form.
TEST(IniCheck, EveryLeadAndSecondByteIsJudgedAsADecoderWould) {
    for (int lead = 0x80; lead <= 0xff; ++lead) {
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        for (int second = 0; second <= 0xff; ++second) {
            if (second < 0x20 || second == 0x7f) continue;  // control characters are never text
            std::string bytes{char(lead), char(second)};
            for (int k = 2; k < length; ++k) bytes += '\x80';
            bool valid = length > 1 && lead < 0xf8 && (second & 0xc0) == 0x80;
            if (valid) {
                const int bits[] = {0, 0, 0x1f, 0x0f, 0x07};
                unsigned cp = unsigned(lead & bits[length]);
                for (int k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[size_t(k)]) & 0x3f);
                const unsigned shortest[] = {0, 0, 0x80, 0x800, 0x10000};
                valid = cp >= shortest[length] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
            }
            SCOPED_TRACE(testing::PrintToString(bytes));
            EXPECT_EQ(checkIni("a=" + bytes).unreadable.empty(), valid);
        }
    }
}

}  // namespace
