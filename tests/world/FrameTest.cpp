// Frame assembly: what the renderer is handed after a step.
#include "WorldFixture.h"

#include <cmath>

namespace {

class Frame : public WorldTest {
protected:
    Flake flake(uint8_t layer, float alpha) {
        Flake f;
        f.layer = layer;
        f.alpha = alpha;
        f.size = 3;
        return f;
    }
    // A sprite carries its kind in b.x. The list's order is kept, which lets the tests compare
    // sprites by index.
    std::vector<SpriteGPU> ofKind(const std::vector<SpriteGPU>& list, SK kind) {
        std::vector<SpriteGPU> out;
        for (const SpriteGPU& s : list)
            if (s.b.x == rawValue(kind)) out.push_back(s);
        return out;
    }
    // A Dock of `width` columns and lights on; the frame built once.
    std::vector<SpriteGPU> bulbsForDock(double width, const std::string& scene = "snow", bool lights = true) {
        // A new world per call keeps the bulbs and piles of one width or scene out of the next.
        make(scene);
        settings.lights.set(lights);
        stage({}, Rect{200, 700, width, 60});
        // The frame is built from the ledges, so the staged Dock must have become a ledge before
        // buildFrame runs.
        world->syncSurfaces(0.1f);
        world->fade = 1;
        world->buildFrame();
        return ofKind(world->frame.gBack, SK::bulb);
    }
};

TEST_F(Frame, FlakesAreGroupedByLayerAndAnEmptyLayerStartsWhereThePreviousEnded) {
    make("snow");
    // The layers are mixed on purpose: three of layer 0, none of layer 1 and two of layer 2 must
    // come out as the ranges 0..2, empty at 3, and 3..4.
    world->flakes = {flake(2, 1), flake(0, 1), flake(2, 1), flake(0, 1), flake(0, 1)};
    world->fade = 1;
    world->buildFrame();
    const FlakeRanges& r = world->frame.flakeRanges;
    EXPECT_EQ(r.far.start, 0u);
    EXPECT_EQ(r.far.count, 3u);
    EXPECT_EQ(r.mid.start, 3u);
    EXPECT_EQ(r.mid.count, 0u);
    EXPECT_EQ(r.near.start, 3u);
    EXPECT_EQ(r.near.count, 2u);
    EXPECT_EQ(world->frame.gFlakes[0].c.z, 1.f) << "far flakes hide behind occluders";
    EXPECT_EQ(world->frame.gFlakes[3].c.z, 0.f);
    // Index 3 is the first flake after the far ones, so the 2 here shows that the near flakes
    // really were moved behind them.
    EXPECT_EQ(world->frame.gFlakes[3].b.w, 2.f);
}

TEST_F(Frame, PilesAppearFasterThanFlakesInAFade) {
    make("snow");
    settings.snowing.set(false);
    staged::threeWindows(*world);
    world->syncSurfaces(0.1f);
    world->flakes = {flake(1, 0.8f)};
    world->fade = 0.5f;
    world->buildFrame();
    ASSERT_EQ(world->frame.gPiles.size(), world->surfaces.size());
    // Halfway through the fade a pile already stands at 0.75, while the flake below is scaled by
    // the plain 0.5: 0.8 * 0.5 = 0.4.
    for (const PileGPU& p : world->frame.gPiles) EXPECT_FLOAT_EQ(p.p2.x, 0.75f);
    EXPECT_FLOAT_EQ(world->frame.gFlakes[0].a.w, 0.4f);
}

TEST_F(Frame, PileRecordsCarryTheirLedgeAndHeightsEndToEnd) {
    make("autumn");
    staged::threeWindows(*world);
    world->syncSurfaces(0.1f);
    world->buildFrame();
    const FrameRecords& fr = world->frame;
    // Running sum of the columns of the ledges already seen, which is where the next pile's
    // heights must begin in the shared gHeights list.
    size_t columns = 0;
    for (size_t i = 0; i < fr.gPiles.size(); ++i) {
        const PileGPU& p = fr.gPiles[i];
        const Surface& s = *world->surfaces[i];
        EXPECT_EQ(p.p0.x, s.x0);
        EXPECT_EQ(p.p0.z, static_cast<float>(s.n));
        // The record stores the offset of its first height. If the offset and the order of
        // gHeights disagreed, a pile would be drawn with another ledge's shape.
        EXPECT_EQ(p.p0.w, static_cast<float>(columns));
        EXPECT_EQ(p.p1.z, static_cast<float>(s.rank));
        EXPECT_EQ(p.p1.w, static_cast<float>(static_cast<int>(s.kind)));
        EXPECT_EQ(p.p2.w, 3.f) << "autumn's piles are leaves";
        EXPECT_EQ(fr.gHeights[columns + 5], s.h[5]);
        columns += static_cast<size_t>(s.n);
    }
    // Equality at the end rules out gaps between the piles and leftover heights after the last
    // one.
    EXPECT_EQ(fr.gHeights.size(), columns);
}

TEST_F(Frame, ATwoColumnLedgeGetsNoPile) {
    make("snow");
    stage({{9, {300, 300, 2, 100}}});
    world->syncSurfaces(0.1f);
    // The ledge itself exists, so the missing pile comes from building the frame, not from
    // tracking the window.
    ASSERT_EQ(world->winSurf.count(9), 1u);
    world->buildFrame();
    EXPECT_EQ(world->frame.gPiles.size(), 1u) << "only the ground";
    // The 1280 heights are the ground's alone: the two columns of the narrow ledge must be left
    // out here too, or later offsets would be off by two.
    EXPECT_EQ(world->frame.gHeights.size(), 1280u);
}

TEST_F(Frame, DockLightsAreSpacedAlongTheDock) {
    struct Case {
        double width;
        std::vector<float> at;  // bulb x relative to the Dock's first column
    } cases[] = {
        {150, {26, 74.5f, 123}},
        {70, {26}},
        {54, {26}},
        {53, {}},
    };
    for (const Case& c : cases) {
        const std::vector<SpriteGPU> bulbs = bulbsForDock(c.width);
        ASSERT_EQ(bulbs.size(), c.at.size()) << "width " << c.width;
        // The glows on the snow, one per bulb in the bulbs' order, then the halos.
        const std::vector<SpriteGPU> glows = ofKind(world->frame.gBack, SK::glow);
        // With n bulbs, glows 0..n-1 are the flat ones and n..2n-1 the halos, hence the index
        // c.at.size() + i below.
        ASSERT_EQ(glows.size(), 2 * c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_FLOAT_EQ(glows[i].a.x, 200 + c.at[i]) << "the flat glow hangs under the bulb";
            EXPECT_FLOAT_EQ(glows[c.at.size() + i].a.y, bulbs[i].a.y - 1.4f) << "the halo stands over it";
            // The five colours repeat along the Dock, so bulb 5 would have the colour of bulb 0.
            EXPECT_EQ(bulbs[i].c, World::bulbColors()[i % 5]);
        }
    }
}

TEST_F(Frame, LightsNeedTheSettingAndASceneWithLights) {
    EXPECT_FALSE(bulbsForDock(400).empty());
    EXPECT_FALSE(bulbsForDock(400, "countdown").empty());
    EXPECT_TRUE(bulbsForDock(400, "snow", false).empty());
    EXPECT_TRUE(bulbsForDock(400, "rain").empty());
    // This looks at the frame left by the rain call just above: without bulbs there must be no
    // wire hanging either.
    EXPECT_TRUE(ofKind(world->frame.gBack, SK::wire).empty());
}

TEST_F(Frame, TheWireFollowsThePileEveryFivePoints) {
    // Called for the frame it leaves behind; the returned bulbs are not needed.
    bulbsForDock(150);
    const std::vector<SpriteGPU> wire = ofKind(world->frame.gBack, SK::wire);
    ASSERT_FALSE(wire.empty());
    for (size_t i = 1; i < wire.size(); ++i) {
        // A segment runs from a to c, so its start must equal the end of the one before or the
        // wire would show gaps.
        EXPECT_FLOAT_EQ(wire[i].a.x, wire[i - 1].c.x) << "segments join";
        EXPECT_NEAR(wire[i].c.x - wire[i].a.x, 5, 1e-3);
    }
}

TEST_F(Frame, ClumpsAndPuffsGoInFront) {
    make("snow");
    world->fade = 1;
    // Clumps are listed before puffs whatever their positions, so the clump is expected at index 0
    // and the puff at 1.
    world->clumps.push_back({{10, 20}, {0, 0}, 2, 0.5f, 0, 42, 0});
    world->puffs.push_back({{30, 40}, {0, 0}, 3, 0.5f, 1.0f, 1.0f});
    world->buildFrame();
    const auto& front = world->frame.gFront;
    ASSERT_EQ(front.size(), 2u);
    EXPECT_EQ(front[0].b.x, rawValue(SK::snowball));
    EXPECT_EQ(front[0].b.w, 0.35f);
    EXPECT_EQ(front[1].b.x, rawValue(SK::powder));
    // With 0.5 left of a life of 1.0 the opacity is about 0.354, the value of 0.5 to the power
    // 1.5, so it drops faster than the remaining life.
    EXPECT_NEAR(front[1].a.w, 0.354f, 5e-4) << "a puff at half its life";
}

TEST_F(Frame, TheRecordsCarryTheClockAndWind) {
    make("snow");
    staged::threeWindows(*world);
    steps(5);
    // Exact equality is meant: the frame has to hold the clock as it stands after the fifth step,
    // not the value from before it.
    EXPECT_EQ(world->frame.time, world->time);
    // The world keeps the wind as a float, and widening it to double loses nothing, so no
    // tolerance is needed.
    EXPECT_EQ(world->frame.wind, static_cast<double>(world->wind));
}

} // namespace
