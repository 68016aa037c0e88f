// The kept frame against a whole redraw, and the boxes that decide what it redraws.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "render/Damage.h"
#include "render/PileGlints.h"
#include "render/RetainedFrame.h"
#include "scenes/Fireworks.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <GL/glcorearb.h>

#include <cstring>
#include <string>

namespace {

// Every pixel of `px` (w x h BGRA) that holds anything lies inside `box` seen at scale 1.
bool insideBox(const std::vector<uint8_t>& px, int w, int h, const WorldBox& box, int* stray) {
    *stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[size_t(y * w + x) * 4];
            if (!(p[0] | p[1] | p[2] | p[3])) continue;
            if (x + 1 <= box.x0 - 1 || x >= box.x1 + 1 || y + 1 <= box.y0 - 1 || y >= box.y1 + 1) ++*stray;
        }
    return *stray == 0;
}

}  // namespace

// Over a few hundred frames of the staged desktop (falling snow, growing piles, the
// Dock's twinkling lights, a window that moves), the kept frame redraws a small
// part of the screen and still holds exactly the pixels of a whole redraw. Frames
// are a tenth of a second apart, so that flakes move well clear of their last boxes.
TEST_F(RenderTest, KeptFrameMatchesAWholeRedrawStepAfterStep) {
    StagedDesk desk("snow", 7, 40);
    World& world = *desk.world;
    int& step = desk.step;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;

    RetainedFrame kept, whole;
    FrameArena keptArena, wholeArena;
    long long damaged = 0, frames = 0;
    int compared = 0;
    for (int i = 0; i < 240; ++i) {
        for (int k = 0; k < 6; ++k, ++step) world.advance(step / 60.0);
        FrameRecords records = world.frame;
        if (i >= 100 && i < 130 && records.gOcc.size() > 1) {  // the front window slides right
            records.gOcc[1].x += float(i - 99) * 3;
        }
        kept.draw(*renderer(), records, keptArena, rect, 1, W, H);
        damaged += kept.damagedPixels();
        ++frames;
        whole.invalidate();
        whole.draw(*renderer(), records, wholeArena, rect, 1, W, H);
        ASSERT_EQ(whole.damagedPixels(), (long long)W * H);
        if (i % 20 == 19 || i == 110) {
            EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole.picture()->readBGRA()), 0u)
                << "bytes that differ from a whole redraw after step " << i;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 13);
    // What a frame redraws follows what moves: well under half of the screen.
    EXPECT_LT(double(damaged) / double(frames), 0.5 * W * H);
}

// The damage cleared in the picture's storage gives the bytes of the same frames
// cleared by drawing: far flakes fall past the piles on the windows and the
// ground, and the lights glow over them.
TEST_F(RenderTest, KeptFrameClearedInStorageMatchesOneDrawn) {
    StagedDesk desk("snow", 11, 30);
    World& world = *desk.world;
    int& step = desk.step;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;

    RetainedFrame stored, drawn;
    drawn.setClearsInStorage(false);
    FrameArena storedArena, drawnArena;
    for (int i = 0; i < 60; ++i) {
        for (int k = 0; k < 2; ++k, ++step) world.advance(step / 60.0);
        stored.draw(*renderer(), world.frame, storedArena, rect, 1, W, H);
        drawn.draw(*renderer(), world.frame, drawnArena, rect, 1, W, H);
        if (i % 10 == 0 || i == 59) {
            ASSERT_EQ(differingBytes(stored.picture()->readBGRA(), drawn.picture()->readBGRA()), 0u)
                << "bytes that differ after step " << i;
        }
    }
}

// Fireworks: shells climbing, bursting and their stars falling on the fireworks'
// clock; the kept frame redraws where stars were and are, and matches a whole redraw.
TEST_F(RenderTest, KeptFrameMatchesAWholeRedrawThroughFireworks) {
    StagedDesk desk("fireworks", 3, 40);  // dusk has settled
    World& world = *desk.world;
    int& step = desk.step;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;
    const Shell kinds[] = {Shell::botan, Shell::yanagi, Shell::crossette, Shell::strobe, Shell::palm};
    for (int k = 0; k < 5; ++k) world.fireworks().launch(kinds[k], {200.f + 220 * k, 250.f + 30 * k}, 1, 1.0 + 0.4 * k);

    RetainedFrame kept, whole;
    FrameArena keptArena, wholeArena;
    long long damaged = 0;
    size_t mostStars = 0;
    for (int i = 0; i < 80; ++i) {
        for (int k = 0; k < 3; ++k, ++step) world.advance(step / 60.0);
        mostStars = std::max(mostStars, world.frame.gStars.size());
        kept.draw(*renderer(), world.frame, keptArena, rect, 1, W, H);
        if (i > 0) damaged += kept.damagedPixels();
        if (i % 10 == 9) {
            whole.invalidate();
            whole.draw(*renderer(), world.frame, wholeArena, rect, 1, W, H);
            EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole.picture()->readBGRA()), 0u)
                << "bytes that differ from a whole redraw after frame " << i;
        }
    }
    EXPECT_GT(mostStars, 100u) << "the shells burst";
    EXPECT_LT(double(damaged) / 79, 0.8 * W * H) << "stars redraw where they fly, not the whole screen";
}

// While stars fly the sky and the piles are kept apart and the stars drawn between
// them; after a show, once no star has flown for a while, they are one layer again.
// Through both changes the kept frame matches a whole redraw of the same layers, and
// one of the other layers within the rounding of laying two layers in place of one.
TEST_F(RenderTest, KeptFrameSplitsItsLayersWhileStarsFlyAndJoinsThemAfterTheShow) {
    StagedDesk desk("fireworks", 3, 40);
    World& world = *desk.world;
    int& step = desk.step;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;
    world.fireworks().launch(Shell::botan, {400.f, 250.f}, 1, 1.0);

    RetainedFrame kept;
    FrameArena keptArena, wholeArena;
    bool split = false;
    kept.setStageProbe([&](const char* stage) { split = split || std::string(stage) == "stars and pile patches"; });
    int framesWithStars = 0, splitAfter = -1, joinedAfter = -1;
    for (int i = 0; i < 200; ++i) {
        for (int k = 0; k < 3; ++k, ++step) world.advance(step / 60.0);
        FrameRecords records = world.frame;
        if (framesWithStars >= 30) records.gStars.clear();  // the show is over
        framesWithStars += records.gStars.empty() ? 0 : 1;
        split = false;
        kept.draw(*renderer(), records, keptArena, rect, 1, W, H);
        if (!records.gStars.empty()) {
            EXPECT_TRUE(split) << "frame " << i << ": stars fly";
        }
        if (framesWithStars == 10 && records.gOcc.size() > 1) {
            // The world held mid-show while a window moves: the stars, drawn straight,
            // are drawn where the damage lies and nowhere else.
            FrameRecords moved = records;
            moved.gOcc[1].x += 40;
            kept.draw(*renderer(), moved, keptArena, rect, 1, W, H);
            RetainedFrame whole;
            whole.draw(*renderer(), moved, wholeArena, rect, 1, W, H);
            EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole.picture()->readBGRA()), 0u) << "a held show";
            kept.draw(*renderer(), records, keptArena, rect, 1, W, H);
        }
        if (records.gStars.empty() && framesWithStars > 0 && split) splitAfter = i;
        if (records.gStars.empty() && framesWithStars > 0 && !split && joinedAfter < 0) joinedAfter = i;
        if (i % 20 != 19 && joinedAfter != i) continue;
        RetainedFrame whole;  // drawn anew, its layers as the records make them
        whole.draw(*renderer(), records, wholeArena, rect, 1, W, H);
        const std::vector<uint8_t> a = kept.picture()->readBGRA(), b = whole.picture()->readBGRA();
        if (split == !records.gStars.empty()) {
            EXPECT_EQ(differingBytes(a, b), 0u) << "frame " << i;
        } else {
            int most = 0;
            for (size_t k = 0; k < a.size(); ++k) most = std::max(most, std::abs(int(a[k]) - int(b[k])));
            EXPECT_LE(most, 2) << "frame " << i;
        }
    }
    EXPECT_EQ(framesWithStars, 30) << "the shell burst";
    EXPECT_GT(splitAfter, 0) << "kept apart a while after the last star";
    EXPECT_GT(joinedAfter, splitAfter) << "and joined again";
}

// The lights are listed kind by kind (the glows on the snow, the bulbs, the halos)
// so that each kind is drawn with a program of its own; drawn light by light, as
// each hangs, the picture is the same within a level.
TEST_F(RenderTest, LightsListedKindByKindLookAsDrawnLightByLight) {
    StagedDesk desk("snow", 7, 40);
    const FrameRecords grouped = desk.world->frame;
    const std::vector<SpriteGPU>& back = grouped.gBack;
    auto kind = [](const SpriteGPU& s) { return recordCode(s.b.x); };
    size_t b0 = 0;
    while (b0 < back.size() && kind(back[b0]) != int(SK::bulb)) ++b0;
    size_t n = 0;
    while (b0 + n < back.size() && kind(back[b0 + n]) == int(SK::bulb)) ++n;
    ASSERT_GE(n, 3u) << "a row of lights";
    ASSERT_GE(b0, n);
    FrameRecords oneByOne = grouped;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(kind(back[b0 - n + i]), int(SK::glow));
        ASSERT_EQ(kind(back[b0 + n + i]), int(SK::glow));
        oneByOne.gBack[b0 - n + 3 * i] = back[b0 - n + i];
        oneByOne.gBack[b0 - n + 3 * i + 1] = back[b0 + i];
        oneByOne.gBack[b0 - n + 3 * i + 2] = back[b0 + n + i];
    }
    for (const float scale : {1.f, 2.f}) {
        const int W = int(desk.W * scale), H = int(desk.H * scale);
        std::vector<uint8_t> picture[2];
        for (int k = 0; k < 2; ++k) {
            RetainedFrame frame;
            FrameArena arena;
            frame.draw(*renderer(), k ? oneByOne : grouped, arena, desk.rect, scale, W, H);
            picture[k] = frame.picture()->readBGRA();
        }
        int most = 0;
        size_t off = 0;
        for (size_t k = 0; k < picture[0].size(); ++k) {
            const int d = std::abs(int(picture[0][k]) - int(picture[1][k]));
            most = std::max(most, d);
            off += d > 0;
        }
        EXPECT_LE(most, 1) << "scale " << scale;
        EXPECT_LT(off, picture[0].size() / 10000) << "scale " << scale << ": channels a level off";
    }
}

// Leaving out the twinkling cells that add nothing changes no pixel: those whose
// flash is too faint to show, and those with no snow under them (piles part grown:
// bare ledge ends, low slopes, the air over them), at 1x and 2x, at moments when
// many cells flash.
TEST_F(RenderTest, GlintsLeftOutWhereTheyAddNothingChangeNoPixel) {
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    rng.s = 11;
    World world(settings);
    staged::threeWindows(world);
    for (int step = 1; step <= 25 * 60; ++step) world.advance(step / 60.0);
    const Rect screen = world.desk.screens.at(0);
    const WorldRect rect{screen.x, screen.y, screen.w, screen.h};
    size_t leftOut = 0;
    for (const float scale : {1.f, 2.f})
        for (const double at : {0.4, 1.1, 2.3}) {
            FrameRecords records = world.frame;
            records.time += at;
            const int W = int(screen.w * scale), H = int(screen.h * scale);
            std::vector<uint8_t> picture[2];
            size_t lit[2];
            for (const bool leaveOut : {true, false}) {
                renderer()->glintFinder().leaveOutWhatAddsNothing = leaveOut;
                RetainedFrame frame;
                FrameArena arena;
                frame.draw(*renderer(), records, arena, rect, scale, W, H);
                picture[leaveOut] = frame.picture()->readBGRA();
                lit[leaveOut] = renderer()->glints().size();
            }
            renderer()->glintFinder().leaveOutWhatAddsNothing = true;
            EXPECT_EQ(differingBytes(picture[0], picture[1]), 0u) << "scale " << scale << ", " << at << " s on";
            leftOut += lit[false] - lit[true];
        }
    EXPECT_GT(leftOut, 0u) << "faint cells and cells without snow to leave out";
}

// Glints twinkle on the figures' clock. The same cells at a later clock are drawn
// again, each as a whole redraw draws it; held at the clock of the frame before
// (a pacer's step), they draw nothing again, though the world's clock moved.
TEST_F(RenderTest, KeptGlintsAreRedrawnWhenTheirClockMovesAndOnlyThen) {
    constexpr int W = 200, H = 120;
    const WorldRect rect{0, 0, W, H};
    FrameRecords f;
    f.gPiles.push_back({{10, 100, 180, 0}, {11, 14, 1, 0}, {1, 0, 0.37f, 0}});
    f.gHeights.assign(180, 6.f);
    auto whole = [&](const FrameRecords& at) {
        RetainedFrame frame;
        FrameArena arena;
        frame.draw(*renderer(), at, arena, rect, 1, W, H);
        return frame.picture()->readBGRA();
    };
    // Two clocks 1/30 s apart with the very same cells lit, which look otherwise.
    PileGlints finder;
    FrameRecords later = f;
    bool found = false;
    for (double t = 1; t < 30 && !found; t += 0.05) {
        const std::vector<GlintGPU> a = finder.update(f.gPiles, f.gHeights, gpuTime(t));
        const std::vector<GlintGPU>& b = finder.update(f.gPiles, f.gHeights, gpuTime(t + 1.0 / 30));
        if (a.empty() || a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(GlintGPU)) != 0)
            continue;
        f.time = t;
        later.time = t + 1.0 / 30;
        found = differingBytes(whole(f), whole(later)) > 0;
    }
    ASSERT_TRUE(found) << "two clocks with the same cells lit, drawn otherwise";

    RetainedFrame kept;
    FrameArena arena;
    kept.draw(*renderer(), f, arena, rect, 1, W, H);
    EXPECT_FALSE(kept.draw(*renderer(), later, arena, rect, 1, W, H).empty());
    EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole(later)), 0u) << "the glints drawn at their new clock";

    FrameRecords held = later;
    held.time += 1.0 / 30;
    held.heldFigureTime = later.time;
    EXPECT_TRUE(kept.draw(*renderer(), held, arena, rect, 1, W, H).empty()) << "glints held with their clock";
    EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole(held)), 0u);
}

// Begins frames of `f` at given world times in a small target and answers the pile
// columns the renderer took for each.
namespace {
struct ColumnTaker {
    ColumnTaker(Renderer& r, FrameRecords& records) : renderer(r), f(records) {}
    Renderer& renderer;
    FrameRecords& f;
    std::unique_ptr<OffscreenTarget> target = OffscreenTarget::create(64, 64);
    FrameArena arena;

    std::vector<float> operator()(double time) {
        f.time = time;
        target->bind();
        EXPECT_TRUE(renderer.beginFrame(f, arena, {0, 0, 64, 64}, 1));
        return renderer.heights();
    }
};
}  // namespace

// Growing piles are drawn from their columns as taken twice a second of world
// time; a pile that comes or goes, or a column that moves by a quarter point, is
// taken at once, so records and columns agree and a dig shows.
TEST_F(RenderTest, PileColumnsAreTakenTwiceASecondAndAtOnceWhenPilesChange) {
    FrameRecords f;
    f.gPiles.push_back({{10, 50, 40, 0}, {4, 30, 0, 0}, {1, 0, 0.3f, 0}});
    f.gHeights.assign(40, 3.f);
    ColumnTaker take{*renderer(), f};
    ASSERT_TRUE(take.target);
    EXPECT_EQ(take(1.0).at(5), 3.f);
    f.gHeights[5] = 3.2f;
    EXPECT_EQ(take(1.45).at(5), 3.f) << "within the same half second";
    EXPECT_EQ(take(1.5).at(5), 3.1875f) << "the next half second, to 1/32 point";
    f.gHeights[6] = 1.f;
    f.gHeights[7] = 3.1f;
    const std::vector<float> dug = take(1.6);
    EXPECT_EQ(dug.at(6), 1.f) << "a dig shows at once";
    EXPECT_EQ(dug.at(7), 3.f) << "on its own: the slow growth beside it waits for the next half second";
    f.gHeights[5] = 5.f;
    f.gPiles.push_back({{10, 20, 10, 40}, {4, 30, 0, 0}, {1, 0, 0.6f, 0}});
    f.gHeights.resize(50, 2.f);
    const std::vector<float> both = take(1.7);
    ASSERT_EQ(both.size(), 50u) << "a new pile is taken at once";
    EXPECT_EQ(both[5], 5.f);
    EXPECT_EQ(both[45], 2.f);
}

// Fallen leaves: a column a leaf landed on or was lifted from (half a point) is
// taken at once, with the columns about it that drifted a quarter point; other
// drift waits for its block's second (blocks of 128 columns, their seconds an
// eighth apart), while a pile of snow beside them follows the half-second clock.
TEST_F(RenderTest, LeafColumnsAreTakenAtOnceWhenALeafLandsAndTheirDriftWithinASecond) {
    FrameRecords f;
    f.gPiles.push_back({{10, 50, 200, 0}, {4, 30, 0, 0}, {1, 0, 0.3f, 3}});
    f.gPiles.push_back({{10, 20, 20, 200}, {4, 30, 0, 0}, {1, 0, 0.6f, 0}});
    f.gHeights.assign(220, 3.f);
    ColumnTaker take{*renderer(), f};
    ASSERT_TRUE(take.target);
    take(1.0);
    f.gHeights[5] = f.gHeights[205] = 3.2f;
    const std::vector<float> small = take(2.0);
    EXPECT_EQ(small.at(5), 3.f) << "leaves: a drift under a quarter point, not even on its second";
    EXPECT_EQ(small.at(205), 3.1875f) << "snow: at the next half second";
    f.gHeights[5] = 3.25f;
    f.gHeights[30] = 2.7f;
    f.gHeights[140] = 3.3f;
    const std::vector<float> drift = take(2.01);
    EXPECT_EQ(drift.at(5), 3.f) << "a quarter point's drift waits";
    EXPECT_EQ(drift.at(30), 3.f);
    f.gHeights[12] = 3.6f;
    f.gHeights[60] = 2.4f;
    const std::vector<float> landed = take(2.02);
    EXPECT_EQ(landed.at(12), 3.59375f) << "a leaf landed: at once";
    EXPECT_EQ(landed.at(60), 2.40625f) << "a leaf lifted: at once";
    EXPECT_EQ(landed.at(5), 3.25f) << "the drift beside a landing comes with it";
    EXPECT_EQ(landed.at(30), 3.f) << "eighteen columns away it still waits";
    const std::vector<float> staggered = take(2.9);
    EXPECT_EQ(staggered.at(140), 3.3125f) << "the second block's second begins an eighth earlier";
    EXPECT_EQ(staggered.at(30), 3.f);
    EXPECT_EQ(take(3.0).at(30), 2.6875f) << "the first block's drift on its second";
}

// Two leaves landing far apart on one pile: the kept frame redraws about each and
// not the leaves between, and holds the pixels of a whole redraw.
TEST_F(RenderTest, FarApartChangesOfAPileAreRedrawnEachOnItsOwn) {
    constexpr int W = 480, H = 120, n = 140;  // pixels at scale 3; columns
    const WorldRect rect{0, 0, W / 3.0, H / 3.0};
    FrameRecords f;
    f.gPiles.push_back({{10, 32, float(n), 0}, {0, 12, 0, 2}, {1, 0, 0.37f, 3}});
    for (int i = 0; i < n; ++i) f.gHeights.push_back(6 + 3 * std::sin(i * 0.21f) + 2 * std::sin(i * 1.3f));
    RetainedFrame kept, whole;
    FrameArena keptArena, wholeArena;
    kept.draw(*renderer(), f, keptArena, rect, 3, W, H);
    for (int c : {20, 21, 22, 110, 111}) f.gHeights[size_t(c)] += 3;
    kept.draw(*renderer(), f, keptArena, rect, 3, W, H);
    EXPECT_GT(kept.damagedPixels(), 0);
    EXPECT_LT(kept.damagedPixels(), W * H / 2) << "the leaves between are left as they are";
    whole.draw(*renderer(), f, wholeArena, rect, 3, W, H);
    EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole.picture()->readBGRA()), 0u)
        << "bytes that differ from a whole redraw";
}

// When columns of a pile grow or shrink, every pixel that changes lies inside the
// box of those columns (three to either side, eight for fallen leaves, whose
// outlines reach farther) and below the highest of them and of the columns two
// farther, as they stood or stand.
TEST_F(RenderTest, APileChangesOnlyInsideItsChangedColumnsBox) {
    constexpr int S = 120, n = 60, first = 24, last = 30;
    auto target = OffscreenTarget::create(S, S);
    ASSERT_TRUE(target);
    std::vector<float> was;
    for (int i = 0; i < n; ++i) was.push_back(std::max(0.f, 5 * std::sin(i * 0.3f) + 2 * std::sin(i * 1.7f) + 3));
    for (int material : {0, 1, 2, 3})
        for (float scale : {0.5f, 1.f, 3.f})
            for (float grow : {4.f, -2.5f}) {
                SCOPED_TRACE("material " + std::to_string(material) + " at scale " + std::to_string(scale) +
                             ", columns grown by " + std::to_string(grow));
                const float side = S / scale;
                PileGPU p;
                p.p0 = {side * 0.1f, side * 0.7f, float(n), 0};
                p.p1 = {0, 20, 0, 1};
                p.p2 = {1, 0, 0.37f, float(material)};
                std::vector<float> is = was;
                for (int c = first; c <= last; ++c) is[c] = std::max(0.f, is[c] + grow);
                const U u{{0, 0}, {side, side}, 2.0f, scale, 0, 0};
                auto drawWith = [&](const std::vector<float>& heights) {
                    target->clear(0, 0, 0, 0);
                    renderer()->drawInstances(renderer()->pilePSO, arena, "piles", &p, 1, sizeof p, u, {}, heights);
                    return target->readBGRA();
                };
                const std::vector<uint8_t> before = drawWith(was), after = drawWith(is);
                const int reach = material == 3 ? 8 : 3;
                float highest = 0;
                for (int c = first - reach - 2; c <= last + reach + 2; ++c) highest = std::max({highest, was[c], is[c]});
                const WorldBox b = pileColumnsBox(p, first - reach, last + reach, highest, scale);
                int changed = 0, stray = 0;
                for (int y = 0; y < S; ++y)
                    for (int x = 0; x < S; ++x) {
                        if (std::memcmp(&before[size_t(y * S + x) * 4], &after[size_t(y * S + x) * 4], 4) == 0) continue;
                        ++changed;
                        const float cx = (x + 0.5f) / scale, cy = (y + 0.5f) / scale;
                        stray += cx < b.x0 || cx > b.x1 || cy < b.y0 || cy > b.y1;
                    }
                EXPECT_GT(changed, 0);
                EXPECT_EQ(stray, 0) << "changed pixels outside the box";
            }
}

// A frame in which nothing changed redraws and shows nothing.
TEST_F(RenderTest, KeptFrameOfAnUnchangedWorldRedrawsNothing) {
    FrameRecords f;
    f.gOcc.push_back({20, 20, 30, 20});
    f.gBack.push_back({{40, 40, 4, 1}, {rawValue(SK::bulb), 0, 0.5f, 0}, {1, 0.2f, 0.2f, 0}});
    RetainedFrame kept;
    FrameArena arena;
    EXPECT_EQ(kept.draw(*renderer(), f, arena, {0, 0, 64, 64}, 1, 64, 64).size(), 1u);  // the first is whole
    const int maskDraws = renderer()->occluderMaskDraws();
    EXPECT_TRUE(kept.draw(*renderer(), f, arena, {0, 0, 64, 64}, 1, 64, 64).empty());
    EXPECT_EQ(renderer()->occluderMaskDraws(), maskDraws) << "unchanged occluders keep their mask";
    f.gBack[0].a.x = 30;  // the bulb moves: its old and new places, nothing else
    const std::vector<DamageRect> moved = kept.draw(*renderer(), f, arena, {0, 0, 64, 64}, 1, 64, 64);
    ASSERT_FALSE(moved.empty());
    EXPECT_LT(kept.damagedPixels(), 64 * 64 / 2);
}

// Whatever a record draws lies inside the box the damage takes for it: a record
// drawn outside its box would leave its old pixels on screen when it moves.
TEST_F(RenderTest, EveryDrawingStaysInsideItsBox) {
    constexpr int S = 96;
    auto target = OffscreenTarget::create(S, S);
    ASSERT_TRUE(target);
    FrameArena arena;
    const U u{{0, 0}, {float(S), float(S)}, 3.0f, 1.0f, 0, 0};
    auto check = [&](unsigned program, const void* record, size_t stride, const WorldBox& box, const char* what) {
        target->clear(0, 0, 0, 0);
        renderer()->drawInstances(program, arena, "one", record, 1, stride, u);
        int stray = 0;
        EXPECT_TRUE(insideBox(target->readBGRA(), S, S, box, &stray)) << what << ": " << stray << " pixels outside";
    };
    for (float kind : {0.f, 1.f, 3.f, 4.f, 7.f, 11.f}) {
        const FlakeGPU f{{48, 48, 9, 1}, {0.6f, kind, 0.3f, 1}, {30, 40, 0, 0}};
        check(renderer()->flakePSO, &f, sizeof f, flakeBox(f, 1), "flake");
    }
    // A long streak's box is the thin rectangle along its velocity, however it
    // slants (too slow to have a direction: straight down), and no wider.
    const struct {
        float vx, vy, widest;  // the box's narrower side at most
    } streaks[] = {{0, 400, 3}, {60, 400, 11}, {-300, 300, 70}, {400, 0, 3}, {0.3f, 0.4f, 3}, {0.6f, 0.8f, 64}};
    for (const auto& v : streaks)
        for (float kind : {7.f, 8.f}) {
            const FlakeGPU f{{48.6f, 48.3f, 44, 1}, {0, kind, 0.3f, 1}, {v.vx, v.vy, 0, 0}};
            const WorldBox b = flakeBox(f, 1);
            check(renderer()->flakePSO, &f, sizeof f, b, "streak");
            EXPECT_LE(std::min(b.x1 - b.x0, b.y1 - b.y0), v.widest) << "a streak moving " << v.vx << ", " << v.vy;
        }
    // A dot's, paper's, petal's or leaf's box follows its soft edge, which widens
    // as the scale falls: every pixel it lights has its centre inside the box (as
    // a quad's pixels do). Turned by -0.135, a petal shows its edge, where the
    // flip spreads its soft edge the most; a petal's and a leaf's boxes turn with
    // them (seed 0.01: a ginkgo leaf).
    for (float kind : {0.f, 3.f, 4.f, 5.f, 6.f})
        for (float scale : {0.4f, 1.f, 2.5f})
            for (float size : {0.5f, 2.f, 9.f, 17.f})
                for (float turn : {0.4f, -0.135f, 1.1f, 2.3f})
                    for (float seed : {0.3f, 0.01f}) {
                    const float side = S / scale;
                    const FlakeGPU f{{side / 2 + 0.3f, side / 2 + 0.1f, size, 1}, {turn, kind, seed, 1},
                                     {0, 30, 0, 0}};
                    const U us{{0, 0}, {side, side}, 3.0f, scale, 0, 0};
                    target->clear(0, 0, 0, 0);
                    renderer()->drawInstances(renderer()->flakePSO, arena, "one", &f, 1, sizeof f, us);
                    const WorldBox b = flakeBox(f, scale);
                    const std::vector<uint8_t> px = target->readBGRA();
                    int stray = 0;
                    for (int y = 0; y < S; ++y)
                        for (int x = 0; x < S; ++x) {
                            const float cx = (x + 0.5f) / scale, cy = (y + 0.5f) / scale;
                            const bool lit = std::memcmp(&px[size_t(y * S + x) * 4], "\0\0\0\0", 4) != 0;
                            stray += lit && (cx < b.x0 || cx > b.x1 || cy < b.y0 || cy > b.y1);
                        }
                    EXPECT_EQ(stray, 0) << "kind " << kind << " of size " << size << " turned " << turn
                                        << " seed " << seed << " at scale " << scale << ": pixels outside its box";
                    }
    const SpriteGPU sprites[] = {
        {{48, 48, 10, 1}, {rawValue(SK::snowball), 0.3f, 0.2f, 0.6f}, {1, 1, 1, 0}},
        {{48, 48, 10, 1}, {rawValue(SK::powder), 0, 0, 0}, {1, 1, 1, 0}},
        {{48, 48, 12, 1}, {rawValue(SK::shadow), 0, 0, 0.4f}, {0.2f, 0.2f, 0.2f, 0}},
        {{48, 48, 6, 1}, {rawValue(SK::bulb), 0.4f, 1, 0}, {1, 0.5f, 0.2f, 0}},
        {{48, 48, 30, 1}, {rawValue(SK::glow), 0, 0, 0.32f}, {1, 0.5f, 0.2f, 0}},
        {{48, 48, 14, 1}, {rawValue(SK::splat), 0, 0.4f, 1}, {1, 1, 1, 0}},
        {{48, 48, 8, 1}, {rawValue(SK::sparkle), 0.5f, 0, 0}, {1, 1, 1, 0}},
        {{20, 30, 1.5f, 1}, {rawValue(SK::wire), 0, 0, 0}, {70, 60, 0, 0}},
        {{48, 48, 12, 1}, {rawValue(SK::smoke), 0, 0.3f, 0}, {0.5f, 0.5f, 0.5f, 0}},
        {{20, 70, 3, 1}, {rawValue(SK::beam), 1, 1, 1}, {70, 20, 0.5f, 0}},
        {{10, 12, 0, 0.8f}, {rawValue(SK::skyRect), 0.1f, 0.1f, 0.2f}, {50, 40, 0.5f, 0}},
        {{48, 48, 8, 1}, {rawValue(SK::drop), 0, 0.35f, 0}, {}},
        {{48, 8, 9, 1}, {rawValue(SK::teru), 0.3f, 0.5f, 30}, {}},
        {{48, 80, 1, 1}, {rawValue(SK::umbrella), -0.35f, 0, 0}, {}},
    };
    for (const SpriteGPU& s : sprites) check(renderer()->spritePSO, &s, sizeof s, spriteBox(s), "sprite");
}

// The grid gives disjoint rectangles that cover exactly the marked cells, inside the viewport.
TEST(DamageGrid, RectanglesCoverTheMarkedCellsOnceAndStayOnScreen) {
    DamageGrid g;
    g.reset(100, 60, 8);
    const WorldRect screen{0, 0, 100, 60};
    g.add(WorldBox{10, 10, 20, 14}, screen, 1);
    g.add(WorldBox{90, 50, 140, 90}, screen, 1);   // runs off the bottom right
    g.add(WorldBox{-30, -30, 3, 3}, screen, 1);    // and off the top left
    g.add(WorldBox{12, 11, 13, 12}, screen, 1);    // inside the first
    std::vector<int> covered(100 * 60, 0);
    for (const DamageRect& r : g.rects()) {
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.w, 100);
        ASSERT_LE(r.y + r.h, 60);
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ++covered[size_t(y * 100 + x)];
    }
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const int c = covered[size_t(y * 100 + x)];
            ASSERT_LE(c, 1) << "pixel " << x << "," << y << " in two rectangles";
        }
    auto at = [&](int x, int y) { return covered[size_t(y * 100 + x)]; };
    EXPECT_EQ(at(15, 12), 1);  // the boxes, widened by a pixel, are covered
    EXPECT_EQ(at(9, 9), 1);
    EXPECT_EQ(at(99, 59), 1);
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(50, 30), 0);  // the rest is not
    EXPECT_EQ(at(40, 12), 0);

    DamageGrid none;
    none.reset(100, 60, 8);
    none.add(WorldBox{500, 500, 600, 600}, screen, 1);
    none.add(WorldBox{std::nanf(""), 0, 1, 1}, screen, 1);  // a NaN box is empty, never a crash
    EXPECT_FALSE(none.any());
    none.add(flakeBox(FlakeGPU{{std::nanf(""), 1, 1, 1}, {}, {}}, 1), screen, 1);  // but a NaN record is everywhere
    EXPECT_TRUE(none.all());
}

// keepOnly leaves exactly the cells both grids mark, the last cells of a grid whose
// count is no multiple of eight among them.
TEST(DamageGrid, KeepOnlyLeavesTheCellsBothMark) {
    const WorldRect screen{0, 0, 100, 60};
    auto covered = [](const DamageGrid& g) {
        std::vector<bool> px(100 * 60, false);
        for (const DamageRect& r : g.rects())
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) px[size_t(y * 100 + x)] = true;
        return px;
    };
    DamageGrid a, b;
    a.reset(100, 60, 7);  // 15 x 9 cells
    b.reset(100, 60, 7);
    for (const WorldBox& box : {WorldBox{5, 5, 40, 30}, WorldBox{90, 50, 100, 60}, WorldBox{60, 0, 62, 60}})
        a.add(box, screen, 1);
    for (const WorldBox& box : {WorldBox{30, 20, 70, 45}, WorldBox{95, 55, 100, 60}, WorldBox{0, 40, 100, 42}})
        b.add(box, screen, 1);
    std::vector<bool> both = covered(a);
    const std::vector<bool> other = covered(b);
    for (size_t i = 0; i < both.size(); ++i) both[i] = both[i] && other[i];
    a.keepOnly(b);
    EXPECT_TRUE(covered(a) == both);
    EXPECT_TRUE(both[size_t(59 * 100 + 99)]) << "the last cell is among those kept";
    a.keepOnly(DamageGrid{});  // a grid of another size keeps nothing
    EXPECT_FALSE(a.any());
}

// Glints: only over snow, only where the hash chose the cell, only while flashing.
TEST(PileGlints, TwinkleOnlyOverSnowInChosenCellsWhileTheyFlash) {
    PileGPU snow{{100, 200, 300, 0}, {11, 14, 1, 0}, {1, 0, 0.37f, 0}};
    PileGPU paper = snow;
    paper.p2.w = 1;
    snow.p0.w = 0;  // both piles read one set of columns: snow on the left half, none on the right
    paper.p0.w = 0;
    std::vector<float> heights(300, 0.f);
    std::fill(heights.begin(), heights.begin() + 150, 5.f);
    PileGlints glints;
    size_t most = 0, least = SIZE_MAX;
    for (float t = 0; t < 3.2f; t += 0.1f) {
        const auto& lit = glints.update({snow, paper}, heights, t);
        most = std::max(most, lit.size());
        least = std::min(least, lit.size());
        const WorldBox pile = pileBox(snow);
        for (const GlintGPU& g : lit) {
            EXPECT_EQ(g.g.w, 0.f) << "the paper pile never twinkles";
            EXPECT_GT(PileGlints::hash21(g.g.x + snow.p2.z, g.g.y + snow.p2.z), 0.972f);
            const WorldBox b = glintBox(g);
            EXPECT_TRUE(b.x1 >= pile.x0 && b.x0 <= pile.x1 && b.y1 >= pile.y0 && b.y0 <= pile.y1)
                << b.x0 << "," << b.y0 << " outside " << pile.x0 << "," << pile.y0 << " " << pile.x1 << "," << pile.y1;
            EXPECT_LE(b.x0, 100 + 150 + 1) << "no glint where no snow lies";
            EXPECT_GE(b.y1, 200 - 5 - 2) << "no glint in the air above the snow";
        }
    }
    EXPECT_GT(most, 0u);
    EXPECT_LT(least, most) << "cells flash and go dark";
}
