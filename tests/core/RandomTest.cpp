#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST(RNG, FirstStepFromOneWorkedByHand) {
    // s = 1: <<13 gives 2^13 + 1; >>7 adds 2^6; <<17 adds 2^30 + 2^23 + 2^17.
    RNG r{1};
    EXPECT_EQ(r.next(), (1ull << 30) + (1ull << 23) + (1ull << 17) + (1ull << 13) + (1ull << 6) + 1);
}

// Sequences from seed 7, worked out separately from the xorshift, the 24-bit fraction
// and the multiply-and-reject formulas (not by running this code).
TEST(RNG, KnownAnswersFromSeedSeven) {
    {
        RNG r{7};
        for (uint64_t expected : {0x1c38ee1c7ull, 0x7001c71224016dc4ull, 0xc1581fc011949e1full,
                                  0x78b7936ec695d0e3ull, 0x7599f7ca4374a382ull})
            EXPECT_EQ(r.next(), expected);
    }
    {
        // The first draw is below 2^40, so its fraction is exactly 0.
        RNG r{7};
        for (float expected : {0x0p+0f, 0x1.c0071cp-2f, 0x1.82b03ep-1f, 0x1.e2de4cp-2f}) EXPECT_EQ(r.unit(), expected);
    }
    {
        struct Range {
            float a, b;
            float expected[4];
        } ranges[] = {
            {-3.0f, 5.0f, {-0x1.8p+1f, 0x1.001c7p-1f, 0x1.85607cp+1f, 0x1.8b793p-1f}},
            {1000.0f, 1001.0f, {0x1.f4p+9f, 0x1.f438p+9f, 0x1.f460acp+9f, 0x1.f43c5cp+9f}},
        };
        for (const auto& range : ranges) {
            RNG r{7};
            for (float expected : range.expected) EXPECT_EQ(r.U(range.a, range.b), expected) << range.a;
        }
    }
    {
        RNG r{7};
        for (int64_t expected : {-2, 0, 2, 0, 0, 2}) EXPECT_EQ(r.intIn(-2, 4), expected);
    }
    {
        // Below 2^63 + 1 about half the draws are rejected: the second and third
        // results each come after two redraws, the fifth and sixth after one.
        RNG r{7};
        const uint64_t n = (1ull << 63) + 1;
        for (uint64_t expected : {3787944163ull, 4349291654638397553ull, 2619324947569462632ull,
                                  5927574428180177874ull, 2832191537210113058ull, 7394873361082239881ull})
            EXPECT_EQ(r.below(n), expected);
        EXPECT_EQ(r.s, 14789746722164479762ull) << "six results take twelve draws";
    }
    {
        RNG r{7};
        std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7};
        r.shuffle(list);
        EXPECT_EQ(list, (std::vector<int>{0, 4, 6, 5, 3, 7, 2, 1}));
        EXPECT_EQ(r.s, 5238649895138925265ull);
    }
}

TEST(RNG, ZeroStateIsStuckAndTheClockSeedAvoidsIt) {
    RNG r{0};
    EXPECT_EQ(r.next(), 0u);
    EXPECT_EQ(RNG::fromClock().s & 1u, 1u);
}

TEST(RNG, UnitDrawUsesTheTop24Bits) {
    RNG r{7};
    RNG copy = r;
    const uint64_t raw = copy.next();
    EXPECT_EQ(r.unit(), static_cast<float>(raw >> 40) / 16777216.0f);
}

TEST(RNG, UniformDrawNeverReturnsItsUpperBound) {
    // A generator whose next value has all top bits set gives u = 1 - 2^-24,
    // and 1000 + 1 * u rounds to 1001 in single precision.
    struct Fixed {
        static RNG stateGivingMaxUnit() {
            // Search a state whose next() has the top 24 bits all set.
            for (uint64_t seed = 1;; ++seed) {
                RNG r{seed * 0x9E3779B97F4A7C15ull};
                RNG probe = r;
                if ((probe.next() >> 40) >= 0xFFFFF0u) return r;
            }
        }
    };
    RNG r = Fixed::stateGivingMaxUnit();
    const float v = r.U(1000.0f, 1001.0f);
    EXPECT_LT(v, 1001.0f);
    EXPECT_GE(v, 1000.0f);

    RNG many{12345};
    for (int i = 0; i < 100000; ++i) {
        const float x = many.U(-3.0f, 5.0f);
        ASSERT_GE(x, -3.0f);
        ASSERT_LT(x, 5.0f);
    }
}

TEST(RNG, IntegerDrawsStayInRangeAndReachEveryValue) {
    RNG r{99};
    int seen[6] = {};
    for (int i = 0; i < 6000; ++i) {
        const int64_t v = r.intIn(-2, 4);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 4);
        ++seen[v + 2];
    }
    for (int count : seen) EXPECT_GT(count, 800);
    // n = 1 always gives 0 and still advances the state.
    RNG one{5};
    const uint64_t before = one.s;
    EXPECT_EQ(one.below(1), 0u);
    EXPECT_NE(one.s, before);
}

TEST(RNG, BelowIsTheHighWordOfTheProduct) {
    // With n = 2^32 the low word is never below the rejection threshold (0), so the
    // result is exactly the top 32 bits of the first draw.
    RNG r{42};
    RNG copy = r;
    EXPECT_EQ(r.below(1ull << 32), copy.next() >> 32);
}

TEST(RNG, ShuffleIsAPermutationDrivenByTheSeed) {
    std::vector<int> a{0, 1, 2, 3, 4, 5, 6, 7}, b = a, c = a;
    RNG r1{3}, r2{3}, r3{4};
    r1.shuffle(a);
    r2.shuffle(b);
    r3.shuffle(c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Noise, HitsTheHashAtIntegersAndStaysContinuousAndBounded) {
    for (int n = -5; n <= 5; ++n) {
        const float x = static_cast<float>(n);
        const float s = std::sin(x * 127.1f + 311.7f) * 43758.547f;
        const float h = s - std::floor(s);
        EXPECT_FLOAT_EQ(noise1(x), 2.0f * h - 1.0f);
    }
    float previous = noise1(-10.0f);
    for (float x = -10.0f; x < 10.0f; x += 0.001f) {
        const float v = noise1(x);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        ASSERT_LT(std::fabs(v - previous), 0.02f) << "jump at " << x;
        previous = v;
    }
}

TEST(Spring, SubStepsFollowTheStepLength) {
    // One step of h: v = (target - x) k h, x = v h. Two half steps differ.
    auto stepped = [](float dt) {
        Spring s{0, 0, 1, 100, 10};
        s.step(dt);
        return s;
    };
    auto manual = [](float h, int steps) {
        float x = 0, v = 0;
        for (int i = 0; i < steps; ++i) {
            v = v + ((1 - x) * 100 - v * 10) * h;
            x = x + v * h;
        }
        return x;
    };
    // Anything above 1/90 s is split, the frame step of 1/60 s included.
    EXPECT_EQ(stepped(1.0f / 60.0f).x, manual(1.0f / 120.0f, 2));
    EXPECT_EQ(stepped(1.0f / 100.0f).x, manual(1.0f / 100.0f, 1));
    EXPECT_EQ(stepped(0.05f).x, manual(0.025f, 2));
    EXPECT_EQ(stepped(1.0f / 90.0f).x, manual(1.0f / 90.0f, 1));
}

TEST(Spring, SettlesOnItsTarget) {
    Spring s{0, 0, 2.5f, 120, 14};
    for (int i = 0; i < 600; ++i) s.step(1.0f / 60.0f);
    EXPECT_NEAR(s.x, 2.5f, 1e-3f);
    EXPECT_NEAR(s.v, 0.0f, 1e-3f);
    EXPECT_EQ(s.target, 2.5f);
    EXPECT_EQ(s.k, 120.0f);
}
