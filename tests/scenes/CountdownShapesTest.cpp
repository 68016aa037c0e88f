// The countdown's formations and their box: texts sampled from the real font into
// dot clouds of at most 480 points, the waiting line, and the box searched on a
// staged 1280 x 800 screen with and without windows in the way.
#include "world/WorldFixture.h"

#include "scenes/Countdown.h"
#include "scenes/CountdownFont.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

namespace {

class CountdownShapes : public WorldTest {
protected:
    static constexpr Rect kDock{187, 720, 906, 72};

    // The countdown scene on one screen with this Dock and these windows, stepped once
    // so that the ledges and the occluder list exist.
    Countdown& staged(std::vector<Win> windows = {}, std::optional<Rect> dock = kDock,
                      Rect screen = {0, 0, 1280, 800}) {
        make("countdown");
        stage(std::move(windows), dock, screen);
        step();
        Countdown& cd = world->countdown();
        cd.year = 2027;
        return cd;
    }

    // The 36 points the search tests a box at.
    static std::vector<float2> samples(const Countdown::Box& b, float halfWidth) {
        const double bw = 2 * halfWidth * b.h + 30;
        std::vector<float2> out;
        for (int k = 0; k <= 8; ++k)
            for (const double r : {-0.55, -0.1833, 0.1833, 0.55})
                out.push_back({static_cast<float>(b.c.x + (k * 0.125 - 0.5) * bw),
                               static_cast<float>(b.c.y + b.h * r)});
        return out;
    }
    static float maxX(const std::vector<float2>& pts) {
        float m = -1e9f;
        for (const float2& p : pts)
            m = std::max(m, p.x);
        return m;
    }
};

TEST_F(CountdownShapes, TheYearFillsTheBudgetAsDenselyAsItCan) {
    ASSERT_FALSE(countdownfont::file().empty()) << "no font: install fonts-comfortaa (scripts/setup run)";
    for (const char* text : {"2027", "2031", "1999"}) {
        SCOPED_TRACE(text);
        const Countdown::Dots year = Countdown::dots(text, std::nullopt, 480);
        ASSERT_LE(year.pts.size(), 480u);
        EXPECT_GT(year.pts.size(), 380u); // the text is not left sparse
        // The next pitch down that the search looked at holds too many.
        EXPECT_GT(Countdown::dots(text, year.s - 39.f / 4194304.f, 480).pts.size(), 480u);

        // Cap-height units, centred on the text: four digits about three cap heights wide.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const float2& p : year.pts) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        EXPECT_NEAR(x0, -x1, 0.15f);
        EXPECT_NEAR(y0, -y1, 0.15f);
        EXPECT_GT(x1 - x0, 2.0f);
        EXPECT_LT(x1 - x0, 4.5f);
        EXPECT_GT(y1 - y0, 0.8f);
        EXPECT_LT(y1 - y0, 1.3f);
    }
}

TEST_F(CountdownShapes, ShapesShareTheYearsPitchAndAreCutTo480InRandomOrder) {
    Countdown& cd = staged();
    rng.s = 11;
    const std::vector<float2> one = cd.shape("1");
    const float pitch = cd.spacing;
    EXPECT_EQ(pitch, Countdown::dots("2027", std::nullopt, 480).s);
    EXPECT_EQ(one.size(), Countdown::dots("1", pitch, 480).pts.size());
    EXPECT_LT(one.size(), 200u);

    // Eight digits at the year's pitch hold about twice the budget.
    const std::vector<float2> all = Countdown::dots("88888888", pitch, 480).pts;
    ASSERT_GT(all.size(), 800u);
    const std::vector<float2> cut = cd.shape("88888888");
    ASSERT_EQ(cut.size(), 480u);
    const std::set<std::pair<float, float>> full = [&] {
        std::set<std::pair<float, float>> s;
        for (const float2& p : all)
            s.insert({p.x, p.y});
        return s;
    }();
    int left = 0, lower = 0, fullLower = 0;
    for (const float2& p : cut) {
        EXPECT_TRUE(full.count({p.x, p.y})) << p.x << "," << p.y;
        left += p.x < 0;
        lower += p.y > 0;
    }
    for (const float2& p : all)
        fullLower += p.y > 0;
    // The dots lost are spread: each half, left or lower, keeps its share.
    EXPECT_NEAR(left, 240, 50);
    EXPECT_NEAR(lower, 480.0 * fullLower / static_cast<double>(all.size()), 50);
    // The cache answers the same points without drawing again.
    const uint64_t before = rng.s;
    EXPECT_EQ(cd.shape("88888888"), cut);
    EXPECT_EQ(rng.s, before);

    // The same seed cuts the same way.
    Countdown again(*world);
    again.year = 2027;
    rng.s = 11;
    again.shape("1");
    EXPECT_EQ(again.shape("88888888"), cut);
}

TEST_F(CountdownShapes, TheWaitingLineIsTwoStrandsInOppositePhase) {
    const std::vector<float2> line = Countdown::waitingLine();
    ASSERT_EQ(line.size(), 480u);
    const float pi = std::numbers::pi_v<float>;
    EXPECT_FLOAT_EQ(line[0].x, -1.6f);
    EXPECT_FLOAT_EQ(line[0].y, 0.1f * std::sin(-5.f));
    EXPECT_FLOAT_EQ(line[1].y, 0.1f * std::sin(-5.f + pi));
    EXPECT_FLOAT_EQ(line[479].x, 1.6f);
    EXPECT_FLOAT_EQ(line[479].y, 0.1f * std::sin(5.f + pi));
    for (int j = 0; j < 480; j += 2)
        EXPECT_NEAR(line[j].y, -line[j + 1].y, 1e-6f);
}

TEST_F(CountdownShapes, WithNoWindowsTheBoxSitsCentredAt28PercentOfTheHeight) {
    Countdown& cd = staged();
    const std::optional<Countdown::Box> box = cd.place();
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->c.x, 640);
    EXPECT_NEAR(box->c.y, 0.28 * 800, 1e-3);
    EXPECT_FLOAT_EQ(box->h, 0.17f * 800);
    EXPECT_FALSE(cd.inFront);
}

TEST_F(CountdownShapes, WindowsInTheWayMoveTheBoxOrSendTheDronesInFront) {
    {
        SCOPED_TRACE("a window over the usual place");
        Countdown& cd = staged({Win{7, Rect{200, 40, 880, 260}}});
        const std::optional<Countdown::Box> box = cd.place();
        ASSERT_TRUE(box);
        EXPECT_FALSE(cd.inFront);
        EXPECT_NEAR(box->c.y, 0.48 * 800, 1e-3); // the nearest clear height below it
        const Rect& w = world->desk.windows.front().rect;
        for (const float2& p : samples(*box, maxX(cd.shape("2027"))))
            EXPECT_FALSE(p.x >= w.minX() && p.x <= w.maxX() && p.y >= w.minY() && p.y <= w.maxY())
                << p.x << "," << p.y;
    }
    {
        SCOPED_TRACE("a window over the whole screen");
        Countdown& cd = staged({Win{7, Rect{0, 0, 1280, 800}}});
        const std::optional<Countdown::Box> box = cd.place();
        ASSERT_TRUE(box);
        EXPECT_TRUE(cd.inFront);
        EXPECT_FLOAT_EQ(box->h, 0.17f * 800);
    }
}

TEST_F(CountdownShapes, ASmallScreenGetsTheDefaultBoxAndNoScreenNone) {
    // Between the top bar and 60 points above the ground there is no room at all.
    Countdown& cd = staged({}, std::nullopt, Rect{0, 0, 160, 100});
    const std::optional<Countdown::Box> box = cd.place();
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->c.x, 80);
    EXPECT_FLOAT_EQ(box->c.y, 30);
    EXPECT_FLOAT_EQ(box->h, 17);
    EXPECT_TRUE(cd.inFront);

    world->desk.stage({}, {}, {}, std::nullopt);
    world->screensChanged();
    EXPECT_FALSE(cd.place());
}

} // namespace
