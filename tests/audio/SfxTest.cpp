/*
 * Tests the sound effects on an offline output, where time passes only when a test pulls frames. A
 * request such as launch, boom or crackle becomes one or two voices in a pending list, each with a
 * start frame counted on the mixer's clock. The next pull takes them over into the playing list,
 * mixes those that are due and runs the sum through a limiter. Tests read these lists directly and
 * must hold the state's lock while they do. Sound has to be switched on first, since requests made
 * while it is off are dropped.
 */
#include "audio/Sfx.h"
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double rate = 48000;

struct Effects {
    Effects()
        : random(randomMid),
          sfx(Sfx::Options{offlineOutputs(rate, [this](OfflineOutput& o) { out = &o; }), &random}) {
        // Without this, requests would be dropped and the lists below would stay empty.
        sfx.setEnabled(true);
    }
    // Returns a copy, so a test can look at the voices after the lock is released. The mutex is
    // not recursive: never call this or clock() while holding state.lock.
    std::vector<Sfx::Voice> pending() {
        std::lock_guard<std::mutex> g(sfx.state.lock);
        return sfx.state.pending;
    }
    int64_t clock() {
        std::lock_guard<std::mutex> g(sfx.state.lock);
        return sfx.state.frame;
    }
    // Set by the callback while sfx is being constructed. It must stay declared before sfx, or its
    // own initialiser would run afterwards and put it back to null.
    OfflineOutput* out = nullptr;
    // Declared before sfx, which is given its address.
    PinnedRandom random;
    Sfx sfx;
};

TEST(Sfx, PanFollowsTheMainScreen) {
    Effects e;
    // Pan runs from -0.7 at the left edge to 0.7 at the right of a screen 1440 wide, and x outside
    // the screen is held at the edge. For x = 360: a quarter of the way across is -0.5 of the half
    // width, times 0.7 is -0.35.
    const std::pair<float, float> rows[] = {{0, -0.7f},   {720, 0},     {1440, 0.7f},
                                            {2000, 0.7f}, {-50, -0.7f}, {360, -0.35f}};
    for (auto [x, pan] : rows) {
        e.sfx.launch(x, 1);
        EXPECT_NEAR(e.pending().back().pan, pan, 1e-6f) << "x " << x;
    }
    // The arguments are left edge, width and height, so 1440 + 960 is the middle of this strip.
    e.sfx.setSpan(1440, 1920, 1080); // a second screen's strip
    e.sfx.launch(1440 + 960, 1);
    EXPECT_NEAR(e.pending().back().pan, 0, 1e-6f);
    // With the width taken as 1, x = 0.25 is again a quarter of the way across, hence the same
    // -0.35 as above.
    e.sfx.setSpan(0, 0, 900); // no width: divided by 1, never by 0
    e.sfx.launch(0.25f, 1);
    EXPECT_NEAR(e.pending().back().pan, -0.35f, 1e-6f);
}

TEST(Sfx, BoomsAreHeardLaterTheHigherAndBiggerTheyBurst) {
    struct Row {
        float y, size, height;
        double delay; // s
    };
    // Height counts as a share of the screen, not in pixels, so a burst at 1800 of 1800 is as late
    // as one at 900 of 900. From the bottom edge to the top the delay grows 2.2 times, from 0.54
    // to 1.188 s, and size scales it further before the two bounds apply.
    const Row rows[] = {
        {900, 1, 900, 0.54},    // bottom edge
        {0, 1, 900, 1.188},     // top edge
        {2000, 1, 900, 0.54},   // below the screen
        {0, 2.4f, 900, 1.7424}, // the finale at the top
        {1800, 1, 1800, 0.54},  // height and y doubled
        {900, -2, 900, 0.25},   // never sooner than 0.25 s
        {-5000, 3, 900, 1.8},   // never later than 1.8 s
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "y " << r.y << " size " << r.size << " height " << r.height);
        // A fresh object for each row keeps the pending list down to the one voice under test.
        Effects e;
        e.sfx.setSpan(0, 1440, r.height);
        e.sfx.boom(700, r.y, r.size, false);
        const auto v = e.pending();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(static_cast<double>(v[0].start - e.clock()), r.delay * rate, 1.0);
    }
}

TEST(Sfx, EachOperationQueuesItsVoices) {
    using K = Sfx::Voice::Kind;
    struct Want {
        K kind;
        double start, len; // s from now
        float gain, size;
    };
    struct Row {
        const char* what;
        std::function<void(Sfx&)> call;
        std::vector<Want> voices;
    };
    // The crackle that follows a boom starts 0.35 s after the boom itself, 0.89 against 0.54 s, so
    // it shares the boom's travel delay. For crackle alone the second argument is a number of
    // pops: going from 1 to 12 makes the voice longer, louder and bigger.
    const Row rows[] = {
        {"launch", [](Sfx& s) { s.launch(100, 1); }, {{K::launch, 0, 0.9, 0.4f, 1}}},
        {"finale launch", [](Sfx& s) { s.launch(100, 2.2f); }, {{K::launch, 0, 0.9, 0.58f, 2.2f}}},
        {"boom", [](Sfx& s) { s.boom(100, 900, 1, false); }, {{K::boom, 0.54, 3.2, 0.85f, 1}}},
        {"crackling boom",
         [](Sfx& s) { s.boom(100, 900, 1, true); },
         {{K::boom, 0.54, 3.2, 0.85f, 1}, {K::crackle, 0.89, 2.2, 0.32f, 1}}},
        {"gold rain", [](Sfx& s) { s.crackle(100, 12); }, {{K::crackle, 0.3, 2.24, 0.54f, 1.6f}}},
        {"sparkle", [](Sfx& s) { s.crackle(100, 1); }, {{K::crackle, 0.3, 0.92, 0.21f, 0.5f}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Effects e;
        e.out->pull(1000); // the clock is not at 0
        r.call(e.sfx);
        const auto v = e.pending();
        ASSERT_EQ(v.size(), r.voices.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].kind, r.voices[i].kind);
            EXPECT_NEAR(static_cast<double>(v[i].start - 1000), r.voices[i].start * rate, 1.0);
            EXPECT_NEAR(static_cast<double>(v[i].len), r.voices[i].len * rate, 1.0);
            EXPECT_NEAR(v[i].gain, r.voices[i].gain, 1e-5f);
            EXPECT_NEAR(v[i].size, r.voices[i].size, 1e-5f);
            EXPECT_NE(v[i].seed, 0u);
            // The filter memory and the phase are carried along while a voice plays, so a new
            // voice has to begin with both at zero.
            EXPECT_EQ(v[i].lp, 0.0f);
            EXPECT_EQ(v[i].phase, 0.0f);
        }
    }
}

TEST(Sfx, NothingIsKeptWhileOff) {
    Effects e;
    e.sfx.setEnabled(false);
    e.sfx.launch(10, 1);
    e.sfx.crackle(10, 3);
    // Switching on again must not bring back what was asked for while off.
    e.sfx.setEnabled(true);
    EXPECT_TRUE(e.pending().empty());

    // A boom waiting for its delay is dropped by switching off.
    e.sfx.boom(10, 0, 1, true);
    // The boom is due after 1.188 s, about 57000 frames, and its crackle later still. One short
    // pull already moves both into the playing list, where they wait in silence.
    e.out->pull(480);
    {
        // The braces release the lock before setEnabled below empties these same lists.
        std::lock_guard<std::mutex> g(e.sfx.state.lock);
        EXPECT_EQ(e.sfx.state.voices.size(), 2u);
    }
    e.sfx.setEnabled(false);
    EXPECT_FALSE(e.out->running());
    EXPECT_FALSE(e.sfx.running());
    std::lock_guard<std::mutex> g(e.sfx.state.lock);
    EXPECT_TRUE(e.sfx.state.voices.empty());
    EXPECT_TRUE(e.sfx.state.pending.empty());
}

TEST(Sfx, ALaunchStartsOnTheNextCallbacksFirstSample) {
    Effects e;
    e.out->pull(300);
    e.sfx.launch(720, 1);
    // A launch has no delay, so its start equals the clock, which is the first frame the next pull
    // renders. That pull ends at 300 + 256 = 556.
    EXPECT_EQ(e.pending().front().start, 300);
    e.out->pull(256);
    const auto& L = e.out->channel(0);
    const auto& R = e.out->channel(1);
    EXPECT_EQ(L[0], 0.0f); // the attack starts from nothing
    EXPECT_NE(L[1], 0.0f);
    EXPECT_NEAR(L[10], R[10], 1e-6f); // centred
    EXPECT_EQ(e.clock(), 556);
}

TEST(Sfx, ALoudCallbackIsPulledDownAndRecoversSlowly) {
    float lim = 1;
    std::vector<float> L(200, 0.0f), R(200, 0.0f);
    // The target gain is 0.85 over the peak of the whole buffer, so this single sample sets 0.5
    // for all 200 steps.
    L[0] = 1.7f; // peak 1.7: target 0.5
    Sfx::limit(L.data(), R.data(), 200, lim);
    // Each sample closes 2 % of the distance to the target. From 1 the gain goes to 0.99 first,
    // and after 200 steps it is about 0.509.
    EXPECT_NEAR(lim, 0.5 + 0.5 * std::pow(0.98, 200), 1e-4);
    EXPECT_NEAR(L[0], std::tanh(0.99f * 1.7f), 1e-6f); // the first step is taken before the sample

    const float after = lim;
    std::vector<float> quiet(100, 0.1f), quietR(100, 0.1f);
    Sfx::limit(quiet.data(), quietR.data(), 100, lim);
    // A quiet buffer has target 1, approached by only 0.05 % a sample, so 100 samples close about
    // 5 % of the gap: 0.509 rises to about 0.533. The gain lives in lim between calls.
    EXPECT_NEAR(lim, 1 - (1 - after) * std::pow(1 - 0.0005, 100), 1e-5);
    EXPECT_NEAR(quiet[99], std::tanh(lim * 0.1f), 1e-6f);
}

TEST(Sfx, ADenseFinaleStaysBelowFullScale) {
    Effects e;
    e.random.value = 0x9e3779b97f4a7c15ull;
    float worst = 0;
    for (int cb = 0; cb < 400; ++cb) {
        // Every 40 ms four more voices are asked for, since a crackling boom counts as two. Over
        // the 4 s of this loop the delayed booms pile up.
        if (cb % 4 == 0) {
            e.sfx.boom(100.0f * static_cast<float>(cb % 15), 50, 2.4f, true);
            e.sfx.crackle(700, 30);
            e.sfx.launch(300, 2.2f);
        }
        e.out->pull(480);
        for (int c = 0; c < 2; ++c)
            for (float s : e.out->channel(c)) {
                ASSERT_TRUE(std::isfinite(s));
                worst = std::max(worst, std::fabs(s));
            }
    }
    EXPECT_LE(worst, 1.0f);
    EXPECT_GT(worst, 0.5f); // it was loud
    std::lock_guard<std::mutex> g(e.sfx.state.lock);
    // Shows that the gain really came down, and that the soft clip was not alone in keeping the
    // peak in bounds.
    EXPECT_LT(e.sfx.state.limiter, 1.0f);
}

// The mix never hands the device a sample that is not a number or that reaches full
// scale, whatever the world asks for; a broken request does not silence the others.
TEST(Sfx, WhateverACallerPassesTheOutputStaysFiniteInsideFullScale) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Puts a voice straight into the queue, past the checks of launch, boom and crackle, so the
    // mixer itself meets the bad number. The voice starts now and lasts 2 s, whatever start and
    // length the caller wrote.
    auto byHand = [](Sfx& s, Sfx::Voice v) {
        std::lock_guard<std::mutex> g(s.state.lock);
        v.start = s.state.frame;
        v.len = static_cast<int64_t>(2 * rate);
        s.state.pending.push_back(v);
    };
    struct Row {
        const char* what;
        std::function<void(Sfx&)> call;
        // False for the volume row: volume applies to the whole mix, so that row does not require
        // the launch to be heard.
        bool othersHeard;
    };
    const Row rows[] = {
        {"a boom with a NaN size", [](Sfx& s) { s.boom(700, 100, nan, true); }, true},
        {"a boom with an infinite size", [](Sfx& s) { s.boom(700, 100, inf, true); }, true},
        {"a boom at a NaN place", [](Sfx& s) { s.boom(nan, nan, 1, true); }, true},
        {"a boom far too big", [](Sfx& s) { s.boom(700, 100, 1e30f, true); }, true},
        {"a launch from infinity", [](Sfx& s) { s.launch(-inf, 1); }, true},
        {"a launch with a NaN size", [](Sfx& s) { s.launch(700, nan); }, true},
        {"a crackle of INT_MAX pops", [](Sfx& s) { s.crackle(700, INT_MAX); }, true},
        {"a span of NaN",
         [](Sfx& s) {
             // The launch made after this call is panned by the same span, so NaN must not stick
             // to later requests.
             s.setSpan(nan, nan, nan);
             s.boom(700, 100, 1, true);
             s.launch(700, 1);
         },
         true},
        {"a voice queued by hand with a NaN pan",
         [&](Sfx& s) {
             byHand(s, {Sfx::Voice::Kind::boom, 0, 0, nan, 1, 1});
         },
         true},
        {"a voice queued by hand with an infinite gain",
         [&](Sfx& s) {
             byHand(s, {Sfx::Voice::Kind::crackle, 0, 0, 0, inf, 1});
         },
         true},
        {"a voice queued by hand with a NaN filter",
         [&](Sfx& s) {
             byHand(s, {Sfx::Voice::Kind::boom, 0, 0, 0, 1, 1, nan});
         },
         true},
        {"a NaN volume",
         [](Sfx& s) {
             std::lock_guard<std::mutex> g(s.state.lock);
             s.state.volume = nan;
         },
         false},
        {"a NaN limiter",
         [](Sfx& s) {
             std::lock_guard<std::mutex> g(s.state.lock);
             s.state.limiter = nan;
         },
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Effects e;
        r.call(e.sfx);
        e.sfx.launch(300, 1); // a sound that should be heard throughout
        int notFinite = 0, atFullScale = 0;
        float peak = 0;
        for (int cb = 0; cb < 600; ++cb) { // 6 s: past every boom's delay and length
            e.out->pull(480);
            for (int c = 0; c < 2; ++c)
                for (float s : e.out->channel(c)) {
                    notFinite += !std::isfinite(s);
                    atFullScale += std::isfinite(s) && std::fabs(s) >= 1.0f;
                    // Non-finite samples are left out, or an infinity would pass as a loud peak
                    // and hide that nothing was heard.
                    if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
                }
        }
        EXPECT_EQ(notFinite, 0);
        EXPECT_EQ(atFullScale, 0);
        if (r.othersHeard) {
            EXPECT_GT(peak, 0.05f);
        }
        std::lock_guard<std::mutex> g(e.sfx.state.lock);
        // The limiter's gain carries over from one callback to the next, so a NaN left there would
        // spoil the sound from then on.
        EXPECT_TRUE(std::isfinite(e.sfx.state.limiter));
    }
}

TEST(Sfx, ARequestWithANumberThatIsNotFiniteQueuesNothing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // One bad argument refuses the entire request: a crackling boom must not leave its crackle
    // behind either.
    const std::function<void(Sfx&)> calls[] = {
        [](Sfx& s) { s.boom(700, 100, nan, true); },
        [](Sfx& s) { s.boom(nan, 100, 1, true); },
        [](Sfx& s) { s.boom(700, inf, 1, true); },
        [](Sfx& s) { s.boom(700, 100, -inf, true); },
        [](Sfx& s) { s.launch(inf, 1); },
        [](Sfx& s) { s.launch(700, nan); },
    };
    Effects e;
    for (const auto& call : calls)
        call(e.sfx);
    EXPECT_TRUE(e.pending().empty());
    // A finite but absurd size is played, held to a loud voice's level.
    e.sfx.boom(700, 100, 1e30f, false);
    ASSERT_EQ(e.pending().size(), 1u);
    EXPECT_EQ(e.pending()[0].gain, 4.0f);
}

TEST(Sfx, TheLimiterCleansAndBoundsEverySample) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float in, out; // out: the exact result, or NaN for "strictly inside (-1, 1), same sign"
    };
    // For 20, one step brings the gain to about 0.98, and tanh of 19.6 rounds to exactly 1 as a
    // float, so the strict bound needs more than tanh. For 0.5, below the 0.85 threshold, the gain
    // stays 1 and the result is exact.
    const Row rows[] = {
        {nan, 0}, {inf, 0}, {-inf, 0}, {20, nan}, {-20, nan}, {1e30f, nan}, {0.5f, std::tanh(0.5f)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "in " << r.in);
        float lim = 1;
        float L[1] = {r.in}, R[1] = {r.in};
        // One sample alone: the limiter has taken only one 2 % step, so loud input
        // reaches the soft clip almost whole.
        Sfx::limit(L, R, 1, lim);
        for (float s : {L[0], R[0]}) {
            ASSERT_TRUE(std::isfinite(s));
            EXPECT_LT(std::fabs(s), 1.0f);
            // NaN equals nothing, not even itself, so the marker has to be tested with isnan.
            if (std::isnan(r.out))
                EXPECT_EQ(std::signbit(s), std::signbit(r.in));
            else
                EXPECT_EQ(s, r.out);
        }
        EXPECT_TRUE(std::isfinite(lim));
        EXPECT_GT(lim, 0.0f);
        EXPECT_LE(lim, 1.0f);
    }
}

TEST(Sfx, TheVoiceListIsBounded) {
    Effects e;
    for (size_t i = 0; i < Sfx::maxVoices + 50; ++i)
        e.sfx.crackle(10, 1);
    EXPECT_EQ(e.pending().size(), Sfx::maxVoices);
    // A crackle waits 0.3 s, 14400 frames, so none of these voices has ended after 64 and the
    // places are still taken.
    e.out->pull(64);
    e.sfx.crackle(10, 1); // still full: the playing voices count too
    std::lock_guard<std::mutex> g(e.sfx.state.lock);
    EXPECT_EQ(e.sfx.state.voices.size() + e.sfx.state.pending.size(), Sfx::maxVoices);
}

TEST(Sfx, FewerThanTwoBuffersGetNothing) {
    Effects e;
    e.sfx.launch(10, 1);
    // Filled with 7 and not 0, so that writing silence would be noticed as well.
    std::vector<float> mono(64, 7.0f);
    float* one[1] = {mono.data()};
    e.sfx.render(one, 1, 64);
    float* holes[2] = {mono.data(), nullptr};
    e.sfx.render(holes, 2, 64);
    EXPECT_TRUE(std::all_of(mono.begin(), mono.end(), [](float s) { return s == 7.0f; }));
    // A refused call must not use up time or requests: the launch is still waiting for a proper
    // pair of buffers.
    EXPECT_EQ(e.clock(), 0);
    EXPECT_EQ(e.pending().size(), 1u);
}

TEST(Sfx, AFailedStartIsLoggedAndLeavesTheSoundOff) {
    PinnedRandom random(randomMid);
    OfflineOutput* out = nullptr;
    Sfx sfx(Sfx::Options{offlineOutputs(rate, [&](OfflineOutput& o) { out = &o; }), &random});
    // The output already exists once sfx is constructed, so its start can be made to fail before
    // the first switch-on.
    out->failStarts("device is busy");
    testing::internal::CaptureStderr();
    sfx.setEnabled(true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "奥凡 sfx: device is busy\n");
    // enabled() is what was asked for, running() is whether the device plays. After a failed start
    // they differ, and requests are dropped as if the sound were off.
    EXPECT_TRUE(sfx.enabled());
    EXPECT_FALSE(sfx.running());
    sfx.launch(10, 1);
    EXPECT_TRUE(sfx.state.pending.empty());
    // Nothing is retried until switched off and on again.
    out->failStarts("");
    sfx.setEnabled(true);
    EXPECT_FALSE(sfx.running());
    sfx.setEnabled(false);
    sfx.setEnabled(true);
    EXPECT_TRUE(sfx.running());
    // One failed start and one good one; the repeated setEnabled(true) in between made no attempt.
    EXPECT_EQ(out->starts(), 2);
}

TEST(Sfx, WithoutADeviceTheSoundStaysOff) {
    // An Sfx built without options takes its output from this factory. With none set there is no
    // device, and the sample rate still has to be a usable number.
    setAudioOutputFactory(nullptr);
    Sfx sfx;
    EXPECT_EQ(sfx.sr(), 48000);
    testing::internal::CaptureStderr();
    sfx.setEnabled(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "奥凡 sfx: no audio output device\n");
    EXPECT_FALSE(sfx.running());
}

} // namespace
