#include "platform/settings/IniCheck.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// How many continuation bytes follow a UTF-8 lead byte, and the range the first of
// them must lie in, which rules out overlong forms, surrogates and code points above
// U+10FFFF. No continuation bytes: c cannot lead.
struct Lead {
    int extra;
    unsigned char lo, hi;
};

Lead leadOf(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};
    if (c == 0xED) return {2, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Well-formed UTF-8 without control characters (tab excepted).
bool isText(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
            ++i;
            continue;
        }
        const Lead lead = leadOf(c);
        const auto extra = static_cast<size_t>(lead.extra);
        if (extra == 0 || i + extra >= s.size()) return false;
        const auto first = static_cast<unsigned char>(s[i + 1]);
        if (first < lead.lo || first > lead.hi) return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

enum class Line { nothing, setting, comment, note, unreadable };

// What QSettings makes of one line read alone (its escapes: a backslash takes the
// next character with it; quotes may hide ";" but not "="; an unquoted ";" starts a
// comment that runs to the end of the line).
Line judge(std::string_view line) {
    const std::string_view start = trimmed(line);
    if (start.empty()) return Line::nothing;
    if (start.front() == ';') return Line::comment;
    bool quoted = false;
    size_t equals = std::string_view::npos;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) return Line::unreadable; // would swallow the next line
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '=') {
            if (equals == std::string_view::npos) equals = i;
        } else if (c == ';' && !quoted) {
            end = i;
            break;
        }
    }
    if (quoted) return Line::unreadable; // would swallow the lines up to the next quote
    const std::string_view content = line.substr(0, end);
    if (!isText(content)) return Line::unreadable;
    const std::string_view body = trimmed(content);
    if (body.empty()) return Line::comment;                                  // all after a ";"
    if (body.front() == '[') return Line::nothing;                           // section header
    if (equals == std::string_view::npos)                                    // text without a value
        return body.front() == '#' ? Line::comment : Line::note;
    if (trimmed(content.substr(0, equals)).empty()) return Line::unreadable; // a value without a key
    return Line::setting;
}

} // namespace

IniCheck checkIni(std::string_view text) {
    IniCheck out;
    out.readable.reserve(text.size());
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string_view line = text.substr(pos, stop - pos);
        ++number;
        pos = stop;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        switch (judge(line)) {
        case Line::unreadable:
            out.unreadable.push_back(number);
            continue;
        case Line::setting:
            ++out.settings;
            break;
        case Line::comment:
            out.comments.push_back(number);
            break;
        case Line::note:
            out.notes.push_back(number);
            break;
        case Line::nothing:
            break;
        }
        out.readable.append(line);
        out.readable.push_back('\n');
    }
    return out;
}
