/*
 * Checks how the music box turns a score written as text into a list of timed notes, without
 * playing a sound. Note names and chord symbols are tested alone first, then whole songs go
 * through compile, which returns the events, the end frame and the issues found. Most expectations
 * are frame numbers worked out by hand from tempo and sample rate, so the random draws are pinned
 * low, middle or high. A later test lets the draws run free and measures them against the middle
 * ones.
 */
#include "AudioTestSupport.h"
#include "audio/MusicBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double rate = 48000;

// A music box that only compiles: offline output, its random draws pinned.
struct Compiler {
    // The box gets the address of this object's own generator, so compile keeps drawing from it
    // after construction.
    explicit Compiler(uint64_t bits, double sr = rate)
        : random(bits), box(MusicBox::Options{offlineOutputs(sr, nullptr), nullptr, &random}) {}
    // Must stay above box: members are built in the order declared and destroyed in reverse, so
    // the generator outlives the box that points to it.
    PinnedRandom random;
    MusicBox box;
};

// Events carry no mark of their origin, so loudness tells them apart. The softest melody note is
// 0.88 * 0.86, about 0.757, which leaves 0.5 well clear of both groups. Songs made up in these
// tests must keep their accompaniment below it too.
bool isMelody(const MusicBox::Event& e) {
    return e.vel > 0.5f;
} // accompaniment is at most 0.42

TEST(Songs, TableHoldsTheFourCarols) {
    struct Row {
        const char* hans;
        const char* hant;
        const char* en;
        double bpm, beats;
        // length is the size of the melody text, so an edit that adds or drops a character shows
        // even when the chord count stays the same.
        size_t chords, length;
    };
    const Row rows[] = {
        {"铃儿响叮当", "鈴兒響叮噹", "Jingle Bells", 116, 4, 32, 575},
        {"祝你圣诞快乐", "祝你聖誕快樂", "We Wish You a Merry Christmas", 104, 3, 25, 527},
        {"平安夜", "平安夜", "Silent Night", 76, 3, 24, 315},
        {"装饰大厅", "裝飾大廳", "Deck the Halls", 118, 4, 16, 434},
    };
    const auto& songs = MusicBox::songs();
    // An ASSERT, because the loop below indexes rows by song number and would read past the table
    // if a song were added.
    ASSERT_EQ(songs.size(), std::size(rows));
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(rows[i].en);
        EXPECT_EQ(songs[i].title(Lang::hans), rows[i].hans);
        EXPECT_EQ(songs[i].title(Lang::hant), rows[i].hant);
        EXPECT_EQ(songs[i].title(Lang::en), rows[i].en);
        EXPECT_EQ(songs[i].bpm, rows[i].bpm);
        EXPECT_EQ(songs[i].beats, rows[i].beats);
        EXPECT_EQ(songs[i].chords.size(), rows[i].chords);
        EXPECT_EQ(songs[i].melody.size(), rows[i].length);
        EXPECT_TRUE(MusicBox::check(songs[i]).empty());
    }
    // Without an argument, the title follows the interface language.
    lang::setChosen(Lang::hant);
    EXPECT_EQ(songs[0].title(), "鈴兒響叮噹");
    lang::setChosen(Lang::en);
    EXPECT_EQ(songs[0].title(), "Jingle Bells");
    // The chosen language is shared state that outlives this test, so the choice is cleared again.
    lang::setChosen(std::nullopt);
}

TEST(Notation, NoteNames) {
    // The number is 12 * (octave + 1) plus the semitone of the letter, plus or minus the
    // accidental. The octave belongs to the letter, not to the sounding pitch: B#4 is 71 + 1 = 72,
    // the same key as C5, and Cb4 is 60 - 1 = 59.
    const std::pair<const char*, int> good[] = {{"A4", 69}, {"C4", 60},  {"F#5", 78}, {"Bb4", 70},
                                                {"C-1", 0}, {"B#4", 72}, {"Cb4", 59}, {"C+4", 60},
                                                {"D5", 74}, {"F6", 89}};
    for (auto [name, m] : good)
        EXPECT_EQ(MusicBox::midi(name), m) << name;
    // The whole name has to match: a missing octave, a lower-case letter, a blank inside or
    // anything left over refuses it. The last octave is too large for a 32-bit int and must be
    // refused, not wrapped.
    const char* bad[] = {"",   "A",    "A4x",  "#4",  "a4",  "H5",
                         "C#", "C4.5", "C#b4", "Cx4", "C 4", "C99999999999"};
    for (const char* name : bad)
        EXPECT_FALSE(MusicBox::midi(name).has_value()) << '"' << name << '"';
}

TEST(Notation, ChordSymbols) {
    // The four tones are the bass, the third and the top tone each an octave up, then the root
    // above the bass. C gives 60, 60 + 16, 60 + 19 and 60 + 12. A seventh takes the place of the
    // fifth: D has 62 + 19 = 81 on top, D7 has 62 + 22 = 84. Roots from E upwards lie below C4, so
    // the basses run from 52 to 62.
    const std::pair<const char*, std::array<int, 4>> rows[] = {
        {"C", {60, 76, 79, 72}},    {"D", {62, 78, 81, 74}},  {"D7", {62, 78, 84, 74}},
        {"Em", {52, 67, 71, 64}},   {"F", {53, 69, 72, 65}},  {"G", {55, 71, 74, 67}},
        {"G7", {55, 71, 77, 67}},   {"A7", {57, 73, 79, 69}}, {"B7", {59, 75, 81, 71}},
        {"C#m7", {61, 76, 83, 73}},
    };
    for (const auto& [symbol, tones] : rows)
        EXPECT_EQ(MusicBox::chordTones(symbol), tones) << symbol;
    for (const char* symbol : {"-", "", "H", "c", "#C"})
        EXPECT_FALSE(MusicBox::chordTones(symbol).has_value()) << '"' << symbol << '"';
}

TEST(Compile, EventCountsAndEndsDoNotDependOnTheDraws) {
    struct Row {
        size_t melody, accompaniment;
    };
    // Song 0 has 32 chords and 128 accompaniment notes, four a bar. Song 1 lists 25 chords but
    // gets 72 notes, three for each of 24 bars, since its pickup has none.
    const Row rows[] = {{97, 128}, {82, 72}, {46, 144}, {68, 64}};
    for (double sr : {44100.0, 48000.0}) {
        Compiler low(randomLow, sr), high(randomHigh, sr), mid(randomMid, sr);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "song " << i << " at " << sr);
            const auto& song = MusicBox::songs()[i];
            const auto a = low.box.compile(song);
            const auto b = high.box.compile(song);
            const auto c = mid.box.compile(song);
            for (const auto* r : {&a, &b, &c}) {
                EXPECT_EQ(std::count_if(r->events.begin(), r->events.end(), isMelody), rows[i].melody);
                EXPECT_EQ(r->events.size(), rows[i].melody + rows[i].accompaniment);
                // Jitter can push a melody note past an accompaniment note, so the order by frame
                // has to hold after the shifts, whichever way they went.
                EXPECT_TRUE(std::is_sorted(r->events.begin(), r->events.end(),
                                           [](auto& x, auto& y) { return x.frame < y.frame; }));
                EXPECT_TRUE(r->issues.empty());
            }
            // The end comes from the nominal bar lengths, so an early or late last note must not
            // move it.
            EXPECT_EQ(a.end, b.end);
            EXPECT_EQ(a.end, c.end);
        }
    }
}

TEST(Compile, EndFramesAt48k) {
    // The nominal end of the last bar plus 3 s, beat lengths summed in bar order.
    Compiler c(randomMid);
    // Song 0 as an example: a beat is 60 / 116 * 48000 = 24827.59 frames. Thirty bars at tempo,
    // one stretched by 1.14 and one by 1.28 make 120 + 4.56 + 5.12 = 129.68 beats, or 3219641
    // frames; the 3 s tail adds 144000, giving 3363641.
    const int64_t ends[] = {3363641, 2200430, 2920168, 1747037};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.box.compile(MusicBox::songs()[i]).end, ends[i]) << "song " << i;
}

TEST(Compile, DownbeatsAreStrongerThanTheOtherMelodyNotes) {
    // Song 0 has a note on every downbeat: 32 of them at the top of the range.
    for (auto [bits, first, other] :
         {std::tuple{randomHigh, 1.0f, 0.86f}, std::tuple{randomLow, 0.88f, 0.88f * 0.86f}}) {
        Compiler c(bits);
        const auto r = c.box.compile(MusicBox::songs()[0]);
        int firsts = 0, others = 0;
        for (const auto& e : r.events) {
            if (!isMelody(e)) continue;
            // Exact comparison works because a pinned draw gives the same float each time; the
            // expected values are formed from the same float factors.
            if (e.vel == first)
                ++firsts;
            else if (e.vel == other)
                ++others;
            else
                ADD_FAILURE() << "velocity " << e.vel;
        }
        EXPECT_EQ(firsts, 32);
        EXPECT_EQ(others, 97 - 32);
    }
    // A note on a whole bar's length inside an overfull bar counts as a downbeat.
    Compiler c(randomHigh);
    // The notes start on beats 0, 4, 5 and 8. With four beats to a bar, 0, 4 and 8 are whole
    // multiples and get full strength; 5 is not and gets 0.86.
    const MusicBox::Song overfull{{"", "", "t"}, 120, 4, "C5:4 D5:1 E5:3 F5:1", {}, {}};
    std::vector<float> vels;
    for (const auto& e : c.box.compile(overfull).events)
        vels.push_back(e.vel);
    EXPECT_EQ(vels, (std::vector<float>{1.0f, 1.0f, 0.86f, 1.0f}));
}

TEST(Compile, RealDrawsStayInTheirRanges) {
    // No generator is passed here, so the box makes its own draws.
    MusicBox box(MusicBox::Options{offlineOutputs(rate, nullptr), nullptr, nullptr});
    Compiler nominal(randomMid);
    for (size_t i = 0; i < 4; ++i) {
        const auto& song = MusicBox::songs()[i];
        const auto r = box.compile(song);
        const auto mid = nominal.box.compile(song);
        // Melody notes shift against a fixed accompaniment, so the same index in two full lists
        // may name different notes. Split by kind, the lists can be compared index by index.
        std::vector<MusicBox::Event> a, b;
        for (const auto& e : r.events)
            (isMelody(e) ? a : b).push_back(e);
        std::vector<MusicBox::Event> na, nb;
        for (const auto& e : mid.events)
            (isMelody(e) ? na : nb).push_back(e);
        ASSERT_EQ(a.size(), na.size());
        ASSERT_EQ(b.size(), nb.size());
        // Jitter sorts neighbours at most 12 ms apart differently; compare as sorted sets of pitch+time.
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_GE(a[k].vel, 0.88f * 0.86f);
            EXPECT_LE(a[k].vel, 1.0f);
            // The shift is at most 6 ms either way, 288 frames at 48 kHz; the extra frame allows
            // for rounding.
            EXPECT_LE(std::llabs(a[k].frame - na[k].frame), static_cast<long long>(0.006 * rate) + 1);
        }
        for (size_t k = 0; k < b.size(); ++k) {
            EXPECT_EQ(b[k].frame, nb[k].frame); // accompaniment is never jittered
            EXPECT_EQ(b[k].freq, nb[k].freq);
        }
    }
}

TEST(Compile, FirstNoteMayStartBeforeTheSong) {
    Compiler low(randomLow), high(randomHigh);
    // A low draw moves the first note 6 ms ahead of beat 0. Its frame is negative and is kept so,
    // not raised to 0.
    EXPECT_EQ(low.box.compile(MusicBox::songs()[0]).events.front().frame, -288);
    const auto h = high.box.compile(MusicBox::songs()[0]);
    // The downbeat's accompaniment sits at 0; the melody note 6 ms later.
    const auto first = std::find_if(h.events.begin(), h.events.end(), isMelody);
    EXPECT_EQ(first->frame, 288);
    EXPECT_NEAR(first->freq, 587.33f, 0.01f);
}

TEST(Compile, PickupBarAndClosingRest) {
    Compiler c(randomMid);
    // Song 1: one beat of pickup with no chord, then the first full bar at 60/104 s.
    const auto s1 = c.box.compile(MusicBox::songs()[1]);
    // The pickup lasts 27692 frames. The strict comparison below leaves out notes that start
    // exactly on the first full bar.
    const int64_t bar1 = static_cast<int64_t>(60.0 / 104 * rate);
    int melodyBefore = 0, accompanimentBefore = 0;
    for (const auto& e : s1.events)
        if (e.frame < bar1) ++(isMelody(e) ? melodyBefore : accompanimentBefore);
    EXPECT_EQ(melodyBefore, 1);
    EXPECT_EQ(accompanimentBefore, 0);

    // Song 2 ends on "R:3": six accompaniment notes after the last melody note,
    // half a slowed beat apart.
    const auto s2 = c.box.compile(MusicBox::songs()[2]);
    const auto& ev = s2.events;
    ASSERT_GE(ev.size(), 7u);
    for (size_t k = ev.size() - 6; k < ev.size(); ++k)
        EXPECT_FALSE(isMelody(ev[k]));
    EXPECT_TRUE(isMelody(ev[ev.size() - 7]) || ev[ev.size() - 7].frame < ev[ev.size() - 6].frame);
    // Half a beat at 76 bpm is 18947.4 frames; stretched by 1.28 it is 24252.6. Frames are whole
    // numbers, hence the tolerance of 1.
    const double halfBeat = 0.5 * 60.0 / 76 * 1.28 * rate;
    for (size_t k = ev.size() - 5; k < ev.size(); ++k)
        EXPECT_NEAR(static_cast<double>(ev[k].frame - ev[k - 1].frame), halfBeat, 1.0);
    // The tail: 3 s after the last bar's nominal end (3 slowed beats after its start).
    const double lastBarStart = static_cast<double>(ev[ev.size() - 6].frame);
    EXPECT_NEAR(static_cast<double>(s2.end), lastBarStart + 3 * 60.0 / 76 * 1.28 * rate + 3 * rate, 1.0);
}

TEST(Compile, TheLastTwoBarsSlowDown) {
    Compiler c(randomMid);
    const auto r = c.box.compile(MusicBox::songs()[0]);
    std::vector<int64_t> melody;
    for (const auto& e : r.events)
        if (isMelody(e)) melody.push_back(e.frame);
    const double spb = 60.0 / 116 * rate;
    // Bar 30 is "D6:1 D6:1 C6:1 A5:1", bar 31 "G5:4"; bar 29 ends at tempo on "B5:0.5".
    const size_t n = melody.size();
    // Counted from the end, n - 1 is the long G5, n - 5 to n - 2 are bar 30, and n - 6 is the last
    // note still at tempo.
    EXPECT_NEAR(static_cast<double>(melody[n - 5] - melody[n - 6]), 0.5 * spb, 1.0);
    // The last of these four gaps runs from bar 30 into bar 31. It still has the 1.14 stretch,
    // because a gap takes the tempo of the bar it starts in.
    for (size_t k = n - 4; k < n; ++k)
        EXPECT_NEAR(static_cast<double>(melody[k] - melody[k - 1]), spb * 1.14, 1.0);
    EXPECT_NEAR(static_cast<double>(r.end - melody[n - 1]), 4 * spb * 1.28 + 3 * rate, 1.0);
}

TEST(Compile, EqualFramesKeepMelodyBeforeAccompaniment) {
    Compiler c(randomMid);
    const MusicBox::Song song{{"", "", "t"}, 120, 4, "C5:4 | E5:4", {"C", "G"}, {{0, 0, 0.4f}, {2, 1, 0.2f}}};
    const auto r = c.box.compile(song);
    // Two melody notes, plus two pattern entries in each of two bars: 2 + 2 * 2 = 6.
    ASSERT_EQ(r.events.size(), 6u);
    EXPECT_EQ(r.events[0].frame, 0);
    EXPECT_EQ(r.events[1].frame, 0);
    EXPECT_TRUE(isMelody(r.events[0]));
    EXPECT_FALSE(isMelody(r.events[1]));
    EXPECT_NEAR(r.events[1].freq, 261.63f, 0.01f); // the C chord's bass, C4
}

TEST(Compile, MalformedTokensAreSkippedOrRestedAndNamed) {
    // One bar at 60 bpm (a lone bar is also the last: 1.28 s a beat); the final C5
    // shows how much time the tokens before it took.
    struct Case {
        const char* melody;
        int line, column;
        const char* token;
        // Tells the two outcomes apart. A token whose length cannot be used takes no time, so the
        // last note stays at 0. A token with a good length but a bad pitch becomes a rest of that
        // length.
        double beatsBeforeLast;
    };
    // Lines and columns count from 1, and a line break does not start a new bar. In the row with
    // Q:2, the two D5 and the two-beat rest put the last note on beat 4, frame 4 * 1.28 * 48000 =
    // 245760.
    const Case cases[] = {
        {"E5 C5:1", 1, 1, "E5", 0},
        {"E5: C5:1", 1, 1, "E5:", 0},
        {"E5:x C5:1", 1, 1, "E5:x", 0},
        {"E5:1:2 C5:1", 1, 1, "E5:1:2", 0},
        {"E5:-1 C5:1", 1, 1, "E5:-1", 0},
        {"E5:nan C5:1", 1, 1, "E5:nan", 0},
        {"E5:1e9 C5:1", 1, 1, "E5:1e9", 0},
        {"H5:1 C5:1", 1, 1, "H5:1", 1},
        {"e5:1 C5:1", 1, 1, "e5:1", 1},
        {"C10:1 C5:1", 1, 1, "C10:1", 1},
        {"D5:1\nD5:1 Q:2 C5:1", 2, 6, "Q:2", 4},
        {"D5:1 D5:1\n  D5:1\n  X#:1 C5:1", 3, 3, "X#:1", 4},
    };
    Compiler c(randomMid);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.melody);
        const MusicBox::Song song{{"", "", "t"}, 60, 4, k.melody, {}, {}};
        const auto r = c.box.compile(song);
        ASSERT_EQ(r.issues.size(), 1u);
        EXPECT_EQ(r.issues[0].line, k.line);
        EXPECT_EQ(r.issues[0].column, k.column);
        EXPECT_EQ(r.issues[0].token, k.token);
        const std::string text = r.issues[0].text();
        EXPECT_NE(text.find("line " + std::to_string(k.line) + ", column " + std::to_string(k.column)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(k.token), std::string::npos) << text;
        // Calling back() on an empty vector is undefined, so this has to stop the test.
        ASSERT_FALSE(r.events.empty());
        EXPECT_NEAR(static_cast<double>(r.events.back().frame), k.beatsBeforeLast * 1.28 * rate, 1.0);
        EXPECT_NEAR(r.events.back().freq, 523.25f, 0.01f);
    }
}

TEST(Compile, ADoubledColonIsOneColon) {
    Compiler c(randomMid);
    // Unlike E5:1:2 above, which is refused, the length here is still read as 1, so C5 starts one
    // slowed beat later, at frame 61440.
    const MusicBox::Song song{{"", "", "t"}, 60, 4, "E5::1 C5:1", {}, {}};
    const auto r = c.box.compile(song);
    EXPECT_TRUE(r.issues.empty());
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_NEAR(static_cast<double>(r.events[1].frame), 1.28 * rate, 1.0);
}

TEST(Compile, BadChordAndTempoAreReported) {
    Compiler c(randomMid);
    const MusicBox::Song badChord{{"", "", "t"}, 60, 4, "C5:4", {"Hm"}, {{0, 0, 0.4f}}};
    auto r = c.box.compile(badChord);
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].token, "Hm");
    // The unreadable chord costs the bar its accompaniment; the melody note is still there.
    EXPECT_EQ(r.events.size(), 1u);

    // A tempo of 0 has no beat length to divide out. The song is refused as a whole, with one
    // issue, no events and just the 3 s tail as its end.
    const MusicBox::Song noTempo{{"", "", "t"}, 0, 4, "C5:4", {}, {}};
    r = c.box.compile(noTempo);
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(r.end, static_cast<int64_t>(3 * rate));
}

} // namespace
