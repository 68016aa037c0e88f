// Which lines of an INI text can be read as they stand, judged one line at a time.
//
// QSettings reads a whole file as one stream: a stray quote or a line that ends in a
// backslash joins every following line into one value, and bytes that are not text
// turn a line into nonsense. Taking out the lines that cannot stand alone leaves a
// text that QSettings reads line for line, so one bad line costs only itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct IniCheck {
    // The text without the lines that cannot be read, lines joined by '\n'.
    std::string readable;
    // 1-based numbers of the lines taken out, in order ("\r\n", "\n" and a lone "\r"
    // each end one line, as they do for QSettings).
    std::vector<int> unreadable;
    // Lines kept that give a key a value.
    int settings = 0;
    // Lines kept that carry no value and go when QSettings next writes the file:
    // comments (";" or "#") and notes (other text without "=").
    std::vector<int> comments;
    std::vector<int> notes;
};

// A line cannot be read when it holds a byte that is not text (a control character
// other than tab, or broken UTF-8), an unclosed quote, a backslash at its very end,
// or "=" with no key before it. Blank lines, comments (";"), section headers and text
// without "=" are kept: they carry no value, so reading loses nothing by them (but
// QSettings drops comments and notes when it writes the file).
IniCheck checkIni(std::string_view text);
