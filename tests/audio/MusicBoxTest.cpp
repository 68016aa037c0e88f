#include "audio/MusicBox.h"
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

constexpr double rate = 48000;
constexpr int chunk = 480; // 10 ms callbacks

// A music box on an offline output, with its clock and draws in the test's hands.
struct Box {
    explicit Box(uint64_t bits = randomMid)
        : random(bits), box(MusicBox::Options{offlineOutputs(rate, [this](OfflineOutput& o) { out = &o; }),
                                              [this] { return now; }, &random}) {}

    // Renders `seconds` of sound in callbacks of `chunk` frames, moving the clock
    // along and letting the box run its timers; returns the left channel.
    std::vector<float> run(double seconds) {
        std::vector<float> left;
        const auto frames = static_cast<int64_t>(seconds * rate);
        for (int64_t done = 0; done < frames; done += chunk) {
            out->pull(chunk);
            left.insert(left.end(), out->channel(0).begin(), out->channel(0).end());
            now += chunk / rate;
            box.tick();
        }
        return left;
    }

    int64_t clock() {
        std::lock_guard<std::mutex> g(box.synth.lock);
        return box.synth.frame;
    }

    double now = 100;
    OfflineOutput* out = nullptr;
    PinnedRandom random;
    MusicBox box;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

float peak(const float* x, size_t n) {
    float p = 0;
    for (size_t i = 0; i < n; ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

TEST(Synth, AttackRisesOverItsFirstSamples) {
    // Two identical notes, one with its attack already over: their ratio is the
    // envelope. A small volume keeps the soft clip linear.
    MusicBox::Synth a, b;
    for (auto* s : {&a, &b}) {
        s->gain = s->targetGain = 1;
        s->volume = 0.01f;
        MusicBox::strike(*s, 523.25f, 1, 48000);
    }
    b.age[0] = 1000000;
    std::vector<float> x(200), y(200);
    a.render(x.data(), 200, 48000);
    b.render(y.data(), 200, 48000);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_NE(y[0], 0.0f);
    const double attack = 0.0018 * 48000; // 86.4 samples
    for (int i = 1; i < 200; ++i) {
        if (std::fabs(y[i]) < 1e-4f) continue;
        EXPECT_NEAR(x[i] / y[i], std::min(1.0, i / attack), 1e-3) << "sample " << i;
    }
}

TEST(Synth, PartialsAboveTheLimitAreSilent) {
    // At 48 kHz the limit is 21600 Hz: partial 4 (x11.4) drops from ~1895 Hz,
    // partial 3 (x5.93) from ~3642 Hz, and a fundamental at the limit kills the note.
    struct Row {
        float freq;
        std::array<bool, 5> sounding;
    };
    const Row rows[] = {
        {1396.91f, {true, true, true, true, true}}, // F6, the carols' highest
        {1900.0f, {true, true, true, true, false}},    {3650.0f, {true, true, true, false, false}},
        {12000.0f, {true, true, false, false, false}}, {21600.0f, {false, false, false, false, false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.freq);
        MusicBox::Synth s;
        MusicBox::strike(s, r.freq, 1, 48000);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(s.amp[static_cast<size_t>(k)] > 0, r.sounding[static_cast<size_t>(k)]);
        float one;
        s.render(&one, 1, 48000);
        EXPECT_EQ(s.live[0], r.sounding[0]);
    }
}

TEST(Synth, TheTwentyFifthNoteTakesTheOldestVoice) {
    MusicBox::Synth s;
    float x;
    for (int i = 0; i < MusicBox::voices; ++i) {
        MusicBox::strike(s, 200.0f + 10 * i, 1, 48000);
        s.render(&x, 1, 48000);
    }
    MusicBox::strike(s, 700.0f, 1, 48000);
    EXPECT_FLOAT_EQ(s.inc[0], 700.0f / 48000);
    EXPECT_EQ(s.age[0], 0);
    // A voice that has died is reused before any live one is taken over.
    s.live[7] = false;
    MusicBox::strike(s, 900.0f, 1, 48000);
    EXPECT_FLOAT_EQ(s.inc[5 * 7], 900.0f / 48000);
    EXPECT_FLOAT_EQ(s.inc[0], 700.0f / 48000);
}

TEST(Synth, ANoteThatCannotSoundIsNotStruck) {
    // A negative or NaN pitch would step the phase out of the sine table.
    struct Row {
        float freq, vel, sr;
    };
    const Row rows[] = {{nan, 1, 48000},  {inf, 1, 48000},   {0, 1, 48000},
                        {-440, 1, 48000}, {440, nan, 48000}, {440, inf, 48000},
                        {440, 1, 0},      {440, 1, nan},     {440, 1, -48000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "freq " << r.freq << " vel " << r.vel << " sr " << r.sr);
        MusicBox::Synth s;
        s.gain = s.targetGain = 1;
        MusicBox::strike(s, r.freq, r.vel, r.sr);
        EXPECT_TRUE(std::none_of(s.live.begin(), s.live.end(), [](bool l) { return l; }));
        std::vector<float> x(4800, 1.0f);
        s.render(x.data(), static_cast<int>(x.size()), 48000);
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; }));
    }
}

TEST(Synth, BusyLockGivesSilenceAndHoldsTheClock) {
    Box t;
    t.box.play(0);
    t.run(0.5); // notes sounding
    const int64_t before = t.clock();
    size_t nextBefore;
    {
        std::lock_guard<std::mutex> g(t.box.synth.lock);
        nextBefore = t.box.synth.next;
    }
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        std::lock_guard<std::mutex> g(t.box.synth.lock);
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    std::vector<float> x(512, 1.0f);
    EXPECT_FALSE(t.box.synth.render(x.data(), 512, 48000));
    EXPECT_EQ(peak(x.data(), x.size()), 0.0f);
    release = true;
    other.join();
    EXPECT_EQ(t.clock(), before);
    EXPECT_TRUE(t.box.synth.render(x.data(), 512, 48000));
    EXPECT_GT(peak(x.data(), x.size()), 0.0f);
    EXPECT_EQ(t.clock(), before + 512);
    std::lock_guard<std::mutex> g(t.box.synth.lock);
    EXPECT_GE(t.box.synth.next, nextBefore);
}

TEST(Reverb, AnImpulseRingsLikeAHallAndDiesAway) {
    Reverb hall(48000);
    const int n = 48000 * 6;
    std::vector<float> in(static_cast<size_t>(n), 0.0f), l(in.size()), r(in.size());
    in[0] = 1;
    hall.process(in.data(), l.data(), r.data(), n);
    EXPECT_NEAR(l[0], 0.72f, 1e-6f); // the dry share; the hall answers after its pre-delay
    EXPECT_NEAR(r[0], 0.72f, 1e-6f);
    EXPECT_NE(l[4800], r[4800]) << "the two sides differ";
    // The tail: 0.28 of a reverberation that carries about its input's energy, and
    // falls 60 dB in a medium hall's time (backward-integrated energy).
    std::vector<double> left(in.size() + 1, 0.0);
    for (size_t i = in.size(); i-- > 1;)
        left[i] = left[i + 1] + static_cast<double>(l[i]) * l[i];
    const double tail = left[1] / (0.28 * 0.28);
    EXPECT_GT(tail, 0.5);
    EXPECT_LT(tail, 2.0);
    size_t rt60 = 1;
    while (rt60 < in.size() && left[rt60] > left[1] * 1e-6)
        ++rt60;
    EXPECT_GT(rt60 / 48000.0, 1.2);
    EXPECT_LT(rt60 / 48000.0, 2.2);
    EXPECT_LT(std::fabs(l.back()), 1e-6f);
}

TEST(Reverb, ANumberThatIsNotFiniteIsSilenceAndTheHallRingsOn) {
    Reverb hall(48000);
    const int n = 48000;
    std::vector<float> in(static_cast<size_t>(n), 0.0f), l(in.size()), r(in.size());
    in[0] = 1;
    in[100] = nan;
    in[200] = inf;
    in[300] = -inf;
    hall.process(in.data(), l.data(), r.data(), n);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "sample " << i;
    EXPECT_GT(peak(l.data() + 24000, 4800), 1e-4f) << "the first impulse still rings";

    // Driven flat out, the combs ring past full scale; the output stays inside it.
    std::vector<float> loud(static_cast<size_t>(2 * n), 1.0f), ll(loud.size()), rr(loud.size());
    hall.process(loud.data(), ll.data(), rr.data(), 2 * n);
    EXPECT_LT(peak(ll.data(), ll.size()), 1.0f);
    EXPECT_LT(peak(rr.data(), rr.size()), 1.0f);
    EXPECT_GT(peak(ll.data(), ll.size()), 0.99f) << "it was driven hard";
}

TEST(MusicBox, FirstNoteSoundsAtItsPitchAfterTheLeadIn) {
    // Draws pinned to the middle: no jitter, so every song's first note is struck
    // exactly 0.25 s after play, at the first note's pitch, over its chord's bass.
    struct Row {
        int track;
        double pitch; // Hz
        double bass;  // Hz, 0 when the first bar has no chord
    };
    const Row rows[] = {{0, 587.33, 196.00}, {1, 587.33, 0}, {2, 783.99, 261.63}, {3, 783.99, 261.63}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "song " << r.track);
        Box t;
        t.box.play(r.track);
        const auto x = t.run(0.7);
        const size_t lead = static_cast<size_t>(0.25 * rate);
        // Struck on frame `lead`, where its envelope is still 0.
        EXPECT_EQ(peak(x.data(), lead + 1), 0.0f);
        EXPECT_NE(x[lead + 1], 0.0f);
        const int window = 16384; // 0.34 s, before any second note
        const float* w = x.data() + lead + 480;
        const double strongest = strongestFrequency(w, window, rate, 100, 5000);
        EXPECT_NEAR(strongest, r.pitch, 1.5); // a semitone is 35 Hz away
        if (r.bass > 0) {
            // The bass is struck at under half the melody's velocity.
            EXPECT_LT(magnitudeAt(w, window, r.bass, rate), magnitudeAt(w, window, r.pitch, rate));
        }
    }
}

TEST(MusicBox, StopGlidesOutWhileTheClockRuns) {
    Box t;
    t.box.play(0);
    t.run(1.0);
    t.box.stop();
    float g0;
    {
        std::lock_guard<std::mutex> g(t.box.synth.lock);
        g0 = t.box.synth.gain;
        EXPECT_TRUE(t.box.synth.events.empty());
        EXPECT_EQ(t.box.synth.targetGain, 0.0f);
    }
    EXPECT_NEAR(g0, 1.0f, 1e-3);
    const int64_t f0 = t.clock();
    t.out->pull(2500);
    std::lock_guard<std::mutex> g(t.box.synth.lock);
    EXPECT_EQ(t.box.synth.frame, f0 + 2500);
    EXPECT_NEAR(t.box.synth.gain, g0 * std::pow(1 - 0.0004, 2500), 1e-4); // e^-1 in 2500 samples
    EXPECT_TRUE(std::any_of(t.box.synth.live.begin(), t.box.synth.live.end(), [](bool l) { return l; }))
        << "the notes ring on while the gain falls";
}

TEST(MusicBox, VolumeZeroIsSilentButTheSongGoesOn) {
    Box t;
    t.box.setVolume(0);
    t.box.play(0);
    const auto x = t.run(2.0);
    EXPECT_EQ(peak(x.data(), x.size()), 0.0f);
    std::lock_guard<std::mutex> g(t.box.synth.lock);
    EXPECT_GT(t.box.synth.next, 5u);
}

// A volume out of range plays as the nearest one in range, NaN keeps the volume it
// was, and a NaN written past the setter is silence that the hall does not keep.
TEST(MusicBox, AVolumeOutOfRangeOrNotANumberNeverReachesTheOutput) {
    struct Row {
        const char* what;
        std::function<void(MusicBox&)> set;
        float soundsLike; // the volume it plays at
    };
    const Row rows[] = {
        {"NaN", [](MusicBox& b) { b.setVolume(nan); }, 0.55f},
        {"infinity", [](MusicBox& b) { b.setVolume(inf); }, 1},
        {"far too loud", [](MusicBox& b) { b.setVolume(1e30f); }, 1},
        {"minus infinity", [](MusicBox& b) { b.setVolume(-inf); }, 0},
        {"below 0", [](MusicBox& b) { b.setVolume(-3); }, 0},
        {"NaN written by hand",
         [](MusicBox& b) {
             std::lock_guard<std::mutex> g(b.synth.lock);
             b.synth.volume = nan;
         },
         0},
    };
    // 1.5 s of both channels after play; counts what is not finite.
    auto listen = [](Box& t, int& notFinite) {
        std::vector<float> x;
        for (int cb = 0; cb < static_cast<int>(1.5 * rate / chunk); ++cb) {
            t.out->pull(chunk);
            for (int c = 0; c < 2; ++c)
                for (float s : t.out->channel(c)) {
                    notFinite += !std::isfinite(s);
                    x.push_back(s);
                }
        }
        return x;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        int notFinite = 0;
        Box reference;
        reference.box.setVolume(r.soundsLike);
        reference.box.play(0);
        const auto expected = listen(reference, notFinite);

        Box t;
        r.set(t.box);
        t.box.play(0);
        const auto x = listen(t, notFinite);
        EXPECT_EQ(notFinite, 0);
        EXPECT_TRUE(x == expected);
        EXPECT_LT(peak(x.data(), x.size()), 1.0f);

        t.box.setVolume(0.55f);
        const auto after = listen(t, notFinite);
        EXPECT_EQ(notFinite, 0);
        EXPECT_GT(peak(after.data(), after.size()), 0.01f) << "heard again";
    }
}

TEST(MusicBox, TrackWrapsAndASecondPlayReplacesTheFirst) {
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {4, 0}, {5, 1}, {-1, 3}, {-4, 0}, {-5, 3}};
    Box t;
    for (auto [asked, played] : rows) {
        t.box.play(asked);
        EXPECT_EQ(t.box.current(), played) << asked;
    }
    t.box.play(1);
    t.run(0.2);
    t.box.play(2);
    std::lock_guard<std::mutex> g(t.box.synth.lock);
    EXPECT_EQ(t.box.synth.events.size(), 190u); // only Silent Night's
    EXPECT_EQ(t.box.synth.next, 0u);
    EXPECT_DOUBLE_EQ(t.box.nextWake(), t.now + 0.5); // one watch, restarted
}

TEST(MusicBox, PausesTheOutputOnlyAfterStayingStopped) {
    {
        Box t;
        t.box.play(0);
        EXPECT_TRUE(t.box.outputRunning());
        t.box.stop();
        t.now += 1.49;
        t.box.tick();
        EXPECT_TRUE(t.box.outputRunning());
        t.now += 0.01;
        t.box.tick();
        EXPECT_FALSE(t.box.outputRunning());
        EXPECT_EQ(t.box.nextWake(), std::numeric_limits<double>::infinity());
    }
    {
        Box t; // stop, play again within 1.5 s: the output keeps running
        t.box.play(0);
        t.box.stop();
        t.now += 1.0;
        t.box.play(1);
        t.now += 1.0;
        t.box.tick();
        EXPECT_TRUE(t.box.outputRunning());
        EXPECT_TRUE(t.box.playing());
        // A second stop: its own pause comes 1.5 s after it.
        t.box.stop();
        t.now += 1.4;
        t.box.tick();
        EXPECT_TRUE(t.box.outputRunning());
        t.now += 0.1;
        t.box.tick();
        EXPECT_FALSE(t.box.outputRunning());
    }
}

TEST(MusicBox, MovesOnWhenASongHasRungOut) {
    Box t;
    std::vector<int> changes;
    int64_t heardAt = -1, endFrame = 0;
    t.box.onTrackChange = [&](int i) {
        changes.push_back(i);
        heardAt = t.clock();
    };
    t.box.play(3);
    {
        std::lock_guard<std::mutex> g(t.box.synth.lock);
        endFrame = t.box.synth.endFrame;
    }
    const double length = static_cast<double>(endFrame) / rate;
    const auto x = t.run(length + 1.0);
    ASSERT_EQ(changes, std::vector<int>{0}); // after the last song comes the first
    EXPECT_EQ(t.box.current(), 0);
    EXPECT_TRUE(t.box.playing());
    // Noticed by the next 0.5 s watch after the end (give or take one callback).
    EXPECT_GT(heardAt, endFrame);
    EXPECT_LE(heardAt, endFrame + static_cast<int64_t>(0.5 * rate) + 2 * chunk);
    EXPECT_LE(peak(x.data(), x.size()), 1.0f);
}

TEST(MusicBox, StartFailureIsIgnoredAndRetried) {
    Box t;
    t.out->failStarts("no device");
    t.box.play(0);
    EXPECT_TRUE(t.box.playing());
    EXPECT_FALSE(t.box.outputRunning());
    t.out->failStarts("");
    t.box.play(1);
    EXPECT_TRUE(t.box.outputRunning());
    EXPECT_EQ(t.out->starts(), 2);
}

TEST(MusicBox, OutputNeverPassesFullScale) {
    // Every voice at full strength on one low note, at full volume: the hardest the
    // soft clip and the hall can be driven.
    Box t;
    t.box.play(0);
    {
        std::lock_guard<std::mutex> g(t.box.synth.lock);
        t.box.synth.volume = 1;
        t.box.synth.gain = 1;
        for (int v = 0; v < MusicBox::voices; ++v)
            MusicBox::strike(t.box.synth, 65.41f, 1, 48000);
    }
    for (int i = 0; i < 300; ++i) {
        t.out->pull(chunk);
        for (int c = 0; c < 2; ++c)
            for (float s : t.out->channel(c))
                ASSERT_TRUE(std::fabs(s) < 1.0f) << s;
    }
}

TEST(MusicBox, CallbackWithoutSampleMemoryChangesNothing) {
    Box t;
    t.box.play(0);
    t.run(0.3);
    const int64_t before = t.clock();
    t.box.render(nullptr, 0, 256);
    float* none[2] = {nullptr, nullptr};
    t.box.render(none, 2, 256);
    EXPECT_EQ(t.clock(), before);
}

} // namespace
