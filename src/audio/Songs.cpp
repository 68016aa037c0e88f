// The carols and their notation.
//
// A melody is bars separated by "|"; a bar is tokens separated by blanks and line
// feeds; a token is "<note or R>:<length in beats>". Tokens that do not parse are
// skipped (no time) or, for a bad note name, rested; each becomes an issue naming
// its line and column.
#include "audio/MusicBox.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// clang-format off
constexpr std::string_view jingleBells =
    "D5:1 B5:1 A5:1 G5:1 | D5:3 D5:0.5 D5:0.5 | D5:1 B5:1 A5:1 G5:1 | E5:4 | E5:1 C6:1 B5:1 A5:1 | F#5:4 | D6:1 D6:1 C6:1 A5:1 | B5:4 |\n"
    "D5:1 B5:1 A5:1 G5:1 | D5:4 | D5:1 B5:1 A5:1 G5:1 | E5:3 E5:1 | E5:1 C6:1 B5:1 A5:1 | D6:1 D6:1 D6:1 D6:1 | E6:1 D6:1 C6:1 A5:1 | G5:4 |\n"
    "B5:1 B5:1 B5:2 | B5:1 B5:1 B5:2 | B5:1 D6:1 G5:1.5 A5:0.5 | B5:4 | C6:1 C6:1 C6:1.5 C6:0.5 | C6:1 B5:1 B5:1 B5:0.5 B5:0.5 | B5:1 A5:1 A5:1 B5:1 | A5:2 D6:2 |\n"
    "B5:1 B5:1 B5:2 | B5:1 B5:1 B5:2 | B5:1 D6:1 G5:1.5 A5:0.5 | B5:4 | C6:1 C6:1 C6:1.5 C6:0.5 | C6:1 B5:1 B5:1 B5:0.5 B5:0.5 | D6:1 D6:1 C6:1 A5:1 | G5:4";

// The one-beat opening bar is a pickup. It still counts as bar 0, so the chord list for this song
// begins with "-" to keep the later chords on their bars.
constexpr std::string_view weWishYou =
    "D5:1 | G5:1 G5:0.5 A5:0.5 G5:0.5 F#5:0.5 | E5:1 E5:1 E5:1 | A5:1 A5:0.5 B5:0.5 A5:0.5 G5:0.5 | F#5:1 D5:1 D5:1 | B5:1 B5:0.5 C6:0.5 B5:0.5 A5:0.5 | G5:1 E5:1 D5:0.5 D5:0.5 | E5:1 A5:1 F#5:1 | G5:2 D5:1 |\n"
    "G5:1 G5:1 G5:1 | F#5:2 F#5:1 | G5:1 F#5:1 E5:1 | D5:2 A5:1 | B5:1 A5:1 G5:1 | D6:1 D5:1 D5:0.5 D5:0.5 | E5:1 A5:1 F#5:1 | G5:2 D5:1 |\n"
    "G5:1 G5:0.5 A5:0.5 G5:0.5 F#5:0.5 | E5:1 E5:1 E5:1 | A5:1 A5:0.5 B5:0.5 A5:0.5 G5:0.5 | F#5:1 D5:1 D5:1 | B5:1 B5:0.5 C6:0.5 B5:0.5 A5:0.5 | G5:1 E5:1 D5:0.5 D5:0.5 | E5:1 A5:1 F#5:1 | G5:3";

// The closing R:3 is needed: a rest adds to the bar's length, and compile() lets the accompaniment
// sound only within that length, so the last chord still plays under a silent melody.
constexpr std::string_view silentNight =
    "G5:1.5 A5:0.5 G5:1 | E5:3 | G5:1.5 A5:0.5 G5:1 | E5:3 | D6:2 D6:1 | B5:3 | C6:2 C6:1 | G5:3 |\n"
    "A5:2 A5:1 | C6:1.5 B5:0.5 A5:1 | G5:1.5 A5:0.5 G5:1 | E5:3 | A5:2 A5:1 | C6:1.5 B5:0.5 A5:1 | G5:1.5 A5:0.5 G5:1 | E5:3 |\n"
    "D6:2 D6:1 | F6:1.5 D6:0.5 B5:1 | C6:3 | E6:3 | C6:1.5 G5:0.5 E5:1 | G5:1.5 F5:0.5 D5:1 | C5:3 | R:3";

constexpr std::string_view deckTheHalls =
    "G5:1.5 F5:0.5 E5:1 D5:1 | C5:1 D5:1 E5:1 C5:1 | D5:0.5 E5:0.5 F5:0.5 D5:0.5 E5:1.5 D5:0.5 | C5:1 B4:1 C5:2 |\n"
    "G5:1.5 F5:0.5 E5:1 D5:1 | C5:1 D5:1 E5:1 C5:1 | D5:0.5 E5:0.5 F5:0.5 D5:0.5 E5:1.5 D5:0.5 | C5:1 B4:1 C5:2 |\n"
    "D5:1.5 E5:0.5 F5:1 D5:1 | E5:1.5 F5:0.5 G5:1 D5:1 | E5:0.5 F#5:0.5 G5:1 A5:0.5 B5:0.5 C6:1 | B5:1 A5:1 G5:2 |\n"
    "G5:1.5 F5:0.5 E5:1 D5:1 | C5:1 D5:1 E5:1 C5:1 | A5:0.5 A5:0.5 A5:0.5 A5:0.5 G5:1.5 F5:0.5 | E5:1 D5:1 C5:2";
// clang-format on

std::vector<std::string_view> words(std::string_view text) {
    // The results are views into the text passed in, so that text must outlive them; songs()
    // passes string literals, which last for the whole run. Only the space separates here, unlike
    // in parseMelody(), which also splits at line feeds.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t b = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > b) out.push_back(text.substr(b, i - b));
    }
    return out;
}

// Semitones above C within one octave, for capital letters only. The -1 means "no such letter", so
// callers must test it before applying an accidental: Cb also lowers 0 to -1, and that is a valid
// result.
int semitone(char c) {
    switch (c) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return -1;
    }
}

// The longest note or rest a token may ask for; longer ones are mistakes and would
// push the clock past what a frame count can hold.
constexpr double maxBeats = 1000;

// There are four outcomes. A note has neither flag set; "R" is a rest without a problem; a bad or
// out-of-range name is a rest with a problem but keeps its beats; an ignored token has a problem
// and adds no time. The text is a view into the song's melody and must not outlive it.
struct Token {
    size_t offset = 0; // into the melody text
    std::string_view text;
    bool ignored = false; // takes no time
    bool rest = false;
    int midi = 0;
    double beats = 0;
    std::string problem; // empty when it parses
};

// The position in the bar list is also the index into the song's chords, so a bar stays in the
// list even if none of its tokens parse.
struct Bar {
    std::vector<Token> tokens;
};

// The checks run from the length to the name, because only a token with a usable length can fall
// back to a rest and keep the rest of the bar in time.
Token parseToken(std::string_view text, size_t offset) {
    Token t;
    t.offset = offset;
    t.text = text;
    std::vector<std::string_view> parts;
    size_t i = 0;
    // Running while i equals the size is harmless, as find() accepts that position; the last piece
    // sets i to size + 1 and ends the loop. Empty pieces are dropped, so "E5::1" reads like
    // "E5:1".
    while (i <= text.size()) {
        const size_t c = text.find(':', i);
        const size_t e = c == std::string_view::npos ? text.size() : c;
        if (e > i) parts.push_back(text.substr(i, e - i));
        i = e + 1;
    }
    if (parts.size() != 2) {
        t.ignored = true;
        t.problem = "not \"<note>:<beats>\"; skipped";
        return t;
    }
    const std::string_view len = parts[1];
    double beats = 0;
    const auto [end, ec] = std::from_chars(len.data(), len.data() + len.size(), beats);
    // The number must use up the whole piece: "1.5x" parses as 1.5 but stops before the x, and is
    // refused.
    if (ec != std::errc() || end != len.data() + len.size()) {
        t.ignored = true;
        t.problem = "the length is not a number; skipped";
        return t;
    }
    // from_chars also accepts "inf" and "nan", so being a number is not enough. Zero passes: such
    // a note is struck but moves nothing forward.
    if (!std::isfinite(beats) || beats < 0 || beats > maxBeats) {
        t.ignored = true;
        t.problem = "the length must lie from 0 to 1000 beats; skipped";
        return t;
    }
    t.beats = beats;
    if (parts[0] == "R") {
        t.rest = true;
        return t;
    }
    const auto m = MusicBox::midi(parts[0]);
    if (!m) {
        t.rest = true;
        t.problem = "not a note name; played as a rest";
    } else if (*m < 0 || *m > 127) {
        t.rest = true;
        t.problem = "outside the MIDI range 0 to 127; played as a rest";
    } else {
        t.midi = *m;
    }
    return t;
}

std::vector<Bar> parseMelody(std::string_view text) {
    std::vector<Bar> bars;
    size_t i = 0;
    while (i <= text.size()) {
        const size_t p = text.find('|', i);
        const size_t e = p == std::string_view::npos ? text.size() : p;
        // Nothing at all between two bar lines makes no bar, so "||" acts as one line, while "| |"
        // makes an empty bar that uses up a chord.
        if (e > i) {
            Bar bar;
            size_t k = i;
            while (k < e) {
                while (k < e && (text[k] == ' ' || text[k] == '\n'))
                    ++k;
                const size_t b = k;
                while (k < e && text[k] != ' ' && text[k] != '\n')
                    ++k;
                // The offset passed on counts from the start of the whole melody, not of the bar,
                // because issueAt() works out line and column from it.
                if (k > b) bar.tokens.push_back(parseToken(text.substr(b, k - b), b));
            }
            bars.push_back(std::move(bar));
        }
        i = e + 1;
    }
    return bars;
}

// Line and column are found by rescanning the melody up to the token, a cost paid only for tokens
// with a problem. A token right after a line feed at k has offset k + 1, which equals lineStart,
// and so gets column 1.
MusicBox::NotationIssue issueAt(std::string_view text, const Token& t, int bar) {
    MusicBox::NotationIssue is;
    is.line = 1;
    size_t lineStart = 0;
    for (size_t k = 0; k < t.offset; ++k)
        if (text[k] == '\n') {
            ++is.line;
            lineStart = k + 1;
        }
    is.column = static_cast<int>(t.offset - lineStart) + 1;
    is.bar = bar;
    // Copied, so that the issue stays valid after the song is gone.
    is.token = std::string(t.text);
    is.problem = t.problem;
    return is;
}

// Issues come out as tempo first, then tokens in reading order, then chords. Both check() and
// compile() use this, so they report the same list for the same song.
std::vector<MusicBox::NotationIssue> issuesOf(const MusicBox::Song& song, const std::vector<Bar>& bars) {
    std::vector<MusicBox::NotationIssue> out;
    // Written as a negated comparison so that a NaN tempo is caught too.
    if (!(song.bpm > 0) || !std::isfinite(song.bpm)) {
        MusicBox::NotationIssue is;
        is.token = std::to_string(song.bpm);
        is.problem = "the tempo must be a positive number of beats per minute; nothing plays";
        out.push_back(is);
    }
    for (size_t u = 0; u < bars.size(); ++u)
        for (const auto& t : bars[u].tokens)
            if (!t.problem.empty()) out.push_back(issueAt(song.melody, t, static_cast<int>(u)));
    // Every chord is checked, even one beyond the last bar, which compile() would never reach.
    for (size_t u = 0; u < song.chords.size(); ++u) {
        const auto c = song.chords[u];
        if (c != "-" && !MusicBox::chordTones(c)) {
            MusicBox::NotationIssue is;
            is.bar = static_cast<int>(u);
            is.token = std::string(c);
            is.problem = "not a chord symbol; the bar has no accompaniment";
            out.push_back(is);
        }
    }
    return out;
}

// Equal temperament around A4: 69 gives 440 Hz and 81 gives 880 Hz. The division is in float; in
// integers, the notes within an octave would collapse onto one pitch.
float frequency(int midi) {
    return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f);
}

} // namespace

std::string MusicBox::NotationIssue::text() const {
    char head[96];
    if (line > 0)
        std::snprintf(head, sizeof head, "line %d, column %d (bar %d)", line, column, bar + 1);
    else
        std::snprintf(head, sizeof head, "chord of bar %d", bar + 1);
    return std::string(head) + ": \"" + token + "\": " + problem;
}

// Built once, on the first call, and shared from then on. The position in the table is the track
// number. In each song the chords must match the bars of the melody one for one, since compile()
// pairs them by index alone.
const std::vector<MusicBox::Song>& MusicBox::songs() {
    static const std::vector<Song> table = [] {
        std::vector<Song> s;
        s.push_back({{"铃儿响叮当", "鈴兒響叮噹", "Jingle Bells"},
                     116,
                     4,
                     jingleBells,
                     words("G G G C C D D7 G G G G C C D D7 G G G G G C G A7 D7 G G G G C G D7 G"),
                     {{0, 0, 0.42f}, {1, 2, 0.2f}, {2, 1, 0.22f}, {3, 2, 0.2f}}});
        s.push_back({{"祝你圣诞快乐", "祝你聖誕快樂", "We Wish You a Merry Christmas"},
                     104,
                     3,
                     weWishYou,
                     words("- G C A7 D B7 Em D7 G G D C D G D D7 G G C A7 D B7 Em D7 G"),
                     {{0, 0, 0.4f}, {1, 2, 0.2f}, {2, 1, 0.2f}}});
        s.push_back({{"平安夜", "平安夜", "Silent Night"},
                     76,
                     3,
                     silentNight,
                     words("C C C C G G C C F F C C F F C C G G7 C C C G7 C C"),
                     {{0, 0, 0.4f},
                      {0.5, 2, 0.16f},
                      {1, 1, 0.17f},
                      {1.5, 3, 0.19f},
                      {2, 1, 0.15f},
                      {2.5, 2, 0.14f}}});
        s.push_back({{"装饰大厅", "裝飾大廳", "Deck the Halls"},
                     118,
                     4,
                     deckTheHalls,
                     words("C C G7 C C C G7 C G C D7 G C C F C"),
                     {{0, 0, 0.42f}, {1, 2, 0.2f}, {2, 1, 0.2f}, {3, 2, 0.18f}}});
        return s;
    }();
    return table;
}

// Reads a letter, an optional # or b, then an octave with an optional sign. The result is not held
// to 0..127; parseToken() does that.
std::optional<int> MusicBox::midi(std::string_view name) {
    if (name.empty()) return std::nullopt;
    int semi = semitone(name[0]);
    if (semi < 0) return std::nullopt;
    std::string_view rest = name.substr(1);
    if (!rest.empty() && rest[0] == '#') {
        semi += 1;
        rest.remove_prefix(1);
    } else if (!rest.empty() && rest[0] == 'b') {
        semi -= 1;
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    int64_t octave = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        octave = octave * 10 + (c - '0');
        if (octave > 100000000) return std::nullopt; // far beyond hearing, and from overflow
    }
    if (negative) octave = -octave;
    // A4 gives 48 + 12 + 9 = 69 and C-1 gives 0. With the octave limited above, the largest result
    // is about 1.2 billion and fits an int.
    return static_cast<int>(12 * octave + 12 + semi);
}

// The order is bass, third, fifth or seventh, then the root an octave above the bass; a pattern's
// tone numbers rely on it. G gives 55, 71, 74, 67. In D7 the seventh takes the place of the fifth:
// 62, 78, 84, 74.
std::optional<std::array<int, 4>> MusicBox::chordTones(std::string_view symbol) {
    if (symbol.empty() || symbol == "-") return std::nullopt;
    int root = semitone(symbol[0]);
    if (root < 0) return std::nullopt;
    std::string_view rest = symbol.substr(1);
    if (!rest.empty() && rest[0] == '#') {
        root += 1;
        rest.remove_prefix(1);
    }
    const bool minor = !rest.empty() && rest.front() == 'm';
    const bool seventh = !rest.empty() && rest.back() == '7';
    int bass = 48 + root;
    // Keeps the bass from going below 52 (E3): C would be 48 and moves up to 60, while E stays at
    // 52.
    if (bass < 52) bass += 12;
    const int up = bass + 12;
    return std::array<int, 4>{bass, up + (minor ? 3 : 4), up + (seventh ? 10 : 7), up};
}

std::vector<MusicBox::NotationIssue> MusicBox::check(const Song& song) {
    return issuesOf(song, parseMelody(song.melody));
}

MusicBox::Compiled MusicBox::compile(const Song& song) const {
    Compiled out;
    const auto bars = parseMelody(song.melody);
    out.issues = issuesOf(song, bars);
    RandomSource& rnd = options_.random ? *options_.random : systemRandom();
    const double sr = sr_;
    if (!(song.bpm > 0) || !std::isfinite(song.bpm)) {
        // The same length an empty melody would get: no notes, only the tail.
        out.end = static_cast<int64_t>(3 * sr);
        return out;
    }
    const double spb = 60 / song.bpm;
    const int n = static_cast<int>(bars.size());
    double t = 0;
    for (int u = 0; u < n; ++u) {
        // The song slows down at its close: the last bar but one is stretched by 1.14 and the last
        // by 1.28.
        const double stretch = u >= n - 2 ? (u - n + 3) * 0.14 + 1 : 1.0;
        const double barStart = t;
        // Two counters run side by side: pos is in notated beats and restarts with each bar, while
        // t is in seconds, includes the stretch and runs through the song.
        double pos = 0;
        for (const auto& tok : bars[static_cast<size_t>(u)].tokens) {
            if (tok.ignored) continue;
            if (!tok.rest) {
                // The jitter shifts only this note; t moves on by the exact length, so the shifts
                // never add up. The first note can fall before zero, by up to 288 frames at 48
                // kHz.
                const double jitter = uniformClosed(rnd, -0.006, 0.006);
                float vel = uniformClosed(rnd, 0.88f, 1.0f);
                // Notes off the start of the bar are softer: a draw of 0.95 becomes about 0.82.
                if (std::fmod(pos, song.beats) != 0) vel *= 0.86f;
                out.events.push_back({static_cast<int64_t>((t + jitter) * sr), frequency(tok.midi), vel});
            }
            pos += tok.beats;
            t += spb * tok.beats * stretch;
        }
        if (static_cast<size_t>(u) < song.chords.size()) {
            if (const auto tones = chordTones(song.chords[static_cast<size_t>(u)])) {
                for (const auto& p : song.pattern) {
                    // The accompaniment ends with the notated length of the bar, so a one-beat bar
                    // gets only the hits before beat 0.99. The small margin keeps a rounding error
                    // in pos from letting in a hit on the next bar line.
                    if (!(p.beat < pos - 0.01)) continue;
                    const int tone = (*tones)[static_cast<size_t>(std::clamp(p.tone, 0, 3))];
                    const float vel = p.vel * uniformClosed(rnd, 0.9f, 1.0f);
                    // Uses the bar's own stretch but no jitter, so the chords hold the steady beat
                    // that the melody wavers around.
                    out.events.push_back({static_cast<int64_t>((barStart + p.beat * spb * stretch) * sr),
                                          frequency(tone), vel});
                }
            }
        }
    }
    out.end = static_cast<int64_t>((t + 3) * sr);
    // Each bar adds its melody before its chord hits, so the list is not yet in time order. On
    // equal frames the stable sort leaves the melody note first.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return out;
}
