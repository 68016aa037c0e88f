// A ledge's own pile operations, on bare surfaces.
#include "world/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Exercises a single ledge with no world around it: build it from a rectangle, set column heights
// by hand where a pile is needed, run a pile operation, then compare heights, total area or what
// the call returned. The two builders supply the contrast the cases rely on, since window ledges
// have rounded, lower ends and ground ledges are level from end to end. Column i lies at x0 + i,
// and y grows downwards, so a higher pile has a smaller top.
Surface windowLedge(double x, double width) {
    Surface s(Surface::Kind::window, 1, 13, 13, 0);
    s.reset({x, 300, width, 200});
    return s;
}
Surface groundLedge(double x, double width) {
    Surface s(Surface::Kind::ground, 0, 0, 7, 0);
    s.reset({x, 800, width, 0});
    return s;
}
float total(const Surface& s) { return std::accumulate(s.h.begin(), s.h.end(), 0.f); }

// The width is rounded first and raised to 2 afterwards: 2.4 gives 2, 2.5 gives 3, and even -40
// gives 2.
TEST(Surface, ColumnCountFollowsRoundedWidthButNeverBelowTwo) {
    struct Case {
        double width;
        int columns;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {2.4, 2}, {2.5, 3}, {3, 3}, {120.5, 121}, {-40, 2}};
    for (const Case& c : cases) {
        Surface s = groundLedge(10, c.width);
        EXPECT_EQ(s.n, c.columns) << "width " << c.width;
        // Heights and baselines are indexed by the same column number, so both must be resized
        // along with n.
        EXPECT_EQ(s.h.size(), static_cast<size_t>(s.n));
        EXPECT_EQ(s.base.size(), static_cast<size_t>(s.n));
    }
    Surface s = groundLedge(10.5, 5);
    EXPECT_EQ(s.x0, 11.f) << "halves round away from zero";
}

// Near an end the drop is 13 - sqrt(13² - (13 - i)²), with i counted from that end. It falls from
// 13 at i = 0 to 0 at i = 13, and column 199 mirrors column 0.
TEST(Surface, RoundedEndsDropTheBaselineAlongAQuarterCircle) {
    Surface s = windowLedge(0, 200);
    EXPECT_FLOAT_EQ(s.base[0], 13);
    EXPECT_FLOAT_EQ(s.base[199], 13);
    EXPECT_FLOAT_EQ(s.base[1], 8);  // 13 - sqrt(169 - 144)
    EXPECT_EQ(s.base[13], 0.f);
    EXPECT_EQ(s.base[100], 0.f);
}

TEST(Surface, TopAtClampsToTheEndsAndInterpolatesBetweenColumns) {
    Surface s = groundLedge(100, 10);
    // Height equals column number, so the result shows which columns were read: 103.5 lies halfway
    // between columns 3 and 4 and gives 796.5.
    for (int i = 0; i < s.n; ++i) s.h[i] = static_cast<float>(i);
    EXPECT_FLOAT_EQ(s.topAt(-500), 800 - 0);
    EXPECT_FLOAT_EQ(s.topAt(5000), 800 - 9);
    EXPECT_FLOAT_EQ(s.topAt(103.5f), 800 - 3.5f);
}

TEST(Surface, DepositSpreadsExactlyItsAreaAsARaisedCosine) {
    Surface s = groundLedge(0, 400);
    s.cap = 1e9f;  // far from the cap: no softening
    s.deposit(200, 10, 8);
    // The weights are normalised over the columns touched, so the heights add up to the requested
    // area however the curve falls on the columns.
    EXPECT_NEAR(total(s), 10, 1e-4);
    EXPECT_GT(s.h[200], s.h[203]);
    // Every touched column gets at least 4 % of the centre's weight; about width + 2 columns.
    int touched = 0;
    for (float h : s.h) touched += h > 0;
    EXPECT_GE(touched, 9);
    EXPECT_LE(touched, 11);
    float lowest = 1e9f;
    for (float h : s.h)
        if (h > 0) lowest = std::min(lowest, h);
    EXPECT_GE(lowest, 0.04f * s.h[200] - 1e-6f);
}

TEST(Surface, DepositsThatCannotLandChangeNothing) {
    struct Case {
        const char* what;
        float x;
        bool hideAll;
        float start;
    } cases[] = {
        {"centred far outside", 5000, false, 0},
        {"centred far left", -5000, false, 0},
        {"span all hidden", 50, true, 0},
        {"columns at the cap", 50, false, 7},
        {"columns above the cap", 50, false, 9},
    };
    // The ground ledge's cap is 7. The start at 9 shows that a deposit does not trim a pile
    // already above the cap.
    for (const Case& c : cases) {
        Surface s = groundLedge(0, 100);
        std::fill(s.h.begin(), s.h.end(), c.start);
        if (c.hideAll) std::fill(s.vis.begin(), s.vis.end(), uint8_t{0});
        const std::vector<float> before = s.h;
        s.deposit(c.x, 20, 6);
        EXPECT_EQ(s.h, before) << c.what;
    }
}

TEST(Surface, DigNeverLeavesNegativeHeightsAndWidthZeroTakesTheColumnsAround) {
    Surface s = groundLedge(0, 50);
    std::fill(s.h.begin(), s.h.end(), 0.5f);
    // The request of 10 far exceeds the 0.5 in each column, so the columns stop at 0 and the
    // result is the area really removed.
    const float taken = s.dig(20, 0, 10);
    int dug = 0;
    for (float h : s.h) {
        EXPECT_GE(h, 0.f);
        dug += h < 0.5f;
    }
    EXPECT_GE(dug, 2);
    EXPECT_LE(dug, 3);
    EXPECT_NEAR(taken, 25 - total(s), 1e-4);
    EXPECT_EQ(s.dig(900, 4, 3), 0.f);
}

TEST(Surface, RelaxLeavesFlatPilesAndTinyLedgesAlone) {
    Surface three = groundLedge(0, 3);
    // 9 is well above the limit of 2 at square ends, yet a ledge of three columns is skipped
    // entirely and spills nothing.
    std::fill(three.h.begin(), three.h.end(), 9.f);
    const auto [l3, r3] = three.relax(1.f / 60, false);
    EXPECT_EQ(l3, 0.f);
    EXPECT_EQ(r3, 0.f);
    EXPECT_EQ(three.h[0], 9.f);

    Surface flat = groundLedge(0, 40);
    // 1.5 stays below the end limit of 2, so nothing spills, and smoothing equal neighbours must
    // return the same value bit for bit.
    std::fill(flat.h.begin(), flat.h.end(), 1.5f);
    const std::vector<float> before = flat.h;
    flat.relax(1.f / 60, true);
    EXPECT_EQ(flat.h, before);
}

TEST(Surface, EveryInnerColumnIsSmoothedAndTheEndsAreNot) {
    // Bumps of 0.5 on every third column of a screen-wide ledge are too small to slide
    // (0.85), so only smoothing moves them: at the full rate 0.2 an inner bump keeps 0.4
    // and gives 0.05 to each neighbour. Three offsets put a bump on every column.
    const int n = 1920;
    auto inner = [&](int c) { return c > 0 && c < n - 1; };
    for (bool flip : {false, true}) {
        for (int offset = 0; offset < 3; ++offset) {
            Surface s = groundLedge(0, n);
            for (int c = offset; c < n; c += 3) s.h[c] = 0.5f;
            s.relax(0.1f, flip);
            std::vector<int> wrong;
            for (int c = 0; c < n; ++c) {
                // Before the first bump the remainder is negative, as in (0 - 2) % 3 = -2, which
                // is still not 0, so those columns count as flat.
                const bool bump = (c - offset) % 3 == 0;
                // Bumps are three apart, so a flat inner column has exactly one beside it. End
                // columns keep their value even next to a bump: at offset 1, column 0 stays 0. The
                // expectation ignores flip because the direction must not matter.
                const float expected = bump ? (inner(c) ? 0.4f : 0.5f) : (inner(c) ? 0.05f : 0.f);
                if (std::fabs(s.h[c] - expected) > 1e-6f) wrong.push_back(c);
            }
            EXPECT_TRUE(wrong.empty()) << wrong.size() << " columns off, the first "
                                       << (wrong.empty() ? -1 : wrong.front()) << " (offset " << offset << ", flip "
                                       << flip << ")";
        }
    }
}

TEST(Surface, ATallColumnSlidesToItsNeighboursAndMassIsKept) {
    Surface s = groundLedge(0, 40);
    s.h[20] = 5;
    s.relax(0, false);  // dt 0: slope pass only
    // Left-to-right sweep: the pair (19, 20) moves 0.45 of the excess over 0.85 first.
    EXPECT_NEAR(s.h[19], (5 - 0.85f) * 0.45f, 1e-5);
    // Column 19 received 1.8675, which leaves 3.1325 in column 20 for the pair (20, 21) to share.
    // Nothing reaches the ends, so the total stays 5.
    EXPECT_GT(s.h[21], 0.f);
    EXPECT_NEAR(total(s), 5, 1e-5);
}

TEST(Surface, EndColumnsSpillHalfTheirExcess) {
    Surface win = windowLedge(0, 100);
    win.h[0] = 1.6f;
    // A rounded end holds only 0.6: (1.6 - 0.6) / 2 = 0.5 spills. The column ends at exactly 1.6 -
    // 0.5, so nothing slid inwards as well.
    const auto [left, right] = win.relax(1.f / 60, false);
    EXPECT_NEAR(left, 0.5f, 1e-6);
    EXPECT_EQ(right, 0.f);
    EXPECT_NEAR(win.h[0], 1.1f, 1e-6);

    Surface ground = groundLedge(0, 100);  // square ends hold up to 2
    ground.h[99] = 1.9f;
    EXPECT_EQ(ground.relax(1.f / 60, false).second, 0.f);
}

TEST(Surface, CarryKeepsThePileOnlyForTheSameWidth) {
    Surface s = windowLedge(100, 300);
    std::fill(s.h.begin(), s.h.end(), 2.f);
    s.carry({180, 250, 300, 100});
    EXPECT_EQ(s.x0, 180.f);
    EXPECT_EQ(s.y, 250.f);
    EXPECT_EQ(total(s), 600.f);
    // Only 20 columns more, but carry does not fit an old pile to a new width; it starts empty.
    // Remap is the operation that keeps it.
    s.carry({180, 250, 320, 100});
    EXPECT_EQ(s.n, 320);
    EXPECT_EQ(total(s), 0.f);
}

TEST(Surface, RemapKeepsHeightsAtTheirWorldXAndReturnsWhatFellOff) {
    Surface s = windowLedge(100, 200);
    for (int i = 0; i < s.n; ++i) s.h[i] = 1 + 0.01f * static_cast<float>(i);
    s.h[199] = 0.2f;  // too little to throw
    const float at150 = s.h[50];

    const auto wider = s.remap({100, 300, 260, 100});
    EXPECT_TRUE(wider.empty());
    EXPECT_EQ(s.h[50], at150);
    EXPECT_EQ(s.h[230], 0.f);

    const auto narrower = s.remap({100, 300, 150, 100});
    EXPECT_EQ(s.h[50], at150);
    // The ledge now ends before x = 250. Columns 200 to 259 also went, but they were empty after
    // the widening and so return nothing.
    ASSERT_EQ(narrower.size(), 49u);  // columns 150..198 (199 held only 0.2)
    EXPECT_EQ(narrower.front().x, 250.f);
}

} // namespace
