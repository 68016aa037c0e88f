// The cast's records of a frame: one figure per visible resident and per loose hat
// with its lanes as the figure shader reads them, shadows, sparkles, splats, the
// pointer's snowball, the lion's scroll, and the light at each figure.
#include "CastFixture.h"

#include "core/Lang.h"
#include "scenes/Autumn.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

// Checks the records the cast writes for one frame, lane by lane, against exact numbers. Apart
// from the opening run through the whole world, the tests place residents by hand on a still Dock,
// set their fields directly and call emit, which refills four local lists; changing a field and
// emitting again shows what that field alone does. Labels are the exception: they land in the
// world's own frame. The fade is held at 0.8, so expected opacities carry that factor.
class CastFrame : public CastTest {
protected:
    std::vector<SpriteGPU> back, front, glass;
    std::vector<FigureGPU> figures;

    // The step turns the staged rectangle into a surface that residents can be placed on. The fade
    // is set after it, so nothing the step does to the fade can reach the expected numbers.
    void quietDesk(const std::string& scene = "snow") {
        make(scene);
        quiet();
        stageDock(900);
        step();
        world->fade = 0.8f;
    }
    // Every list is emptied first, so an index such as figures[0] or back[1] refers to this call
    // alone. The labels are cleared through the world because the cast does not take them as an
    // argument.
    void emit() {
        back.clear();
        front.clear();
        glass.clear();
        figures.clear();
        world->frame.gLabels.clear();
        cast().emit(back, figures, front, glass);
    }
    // The kind is stored as a number in b.x; each comparison adds 1 for a match and 0 otherwise.
    size_t count(const std::vector<SpriteGPU>& list, SK kind) const {
        size_t n = 0;
        for (const SpriteGPU& s : list) n += s.b.x == rawValue(kind);
        return n;
    }
};

// Runs 3600 steps, one minute at 60 steps a second, with births and building left on. A Dock 1700
// wide also widens the staged screen, to 1900 points.
TEST_F(CastFrame, OneFigurePerResidentThroughARun) {
    make("snow", 4);
    stageDock(1700);
    size_t most = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        step();
        size_t visible = 0;
        for (const auto& m : cast().men) visible += m->alpha > 0.01f;
        // An assertion rather than an expectation: a wrong count stops the run at the first bad
        // step, and the loop after the run indexes the figures by resident.
        ASSERT_EQ(world->frame.gFigures.size(), visible + cast().hats.size()) << "step " << i;
        EXPECT_EQ(visible, cast().men.size()) << "everyone on the Dock is seen";
        most = std::max(most, visible);
    }
    EXPECT_GE(most, 3u) << "three births, and whatever they built";
    // Each figure is its resident's, in the cast's order.
    for (size_t i = 0; i < cast().men.size(); ++i) {
        // The same index serves both lists only because nobody is skipped as invisible and the
        // loose hats come after the residents.
        EXPECT_EQ(world->frame.gFigures[i].f0.x, cast().men[i]->x);
        EXPECT_EQ(world->frame.gFigures[i].f0.y, cast().men[i]->y);
    }
}

// Nearly every field gets its own value, so two swapped lanes or a lost sign would show up as a
// mismatch.
TEST_F(CastFrame, ASnowmansLanes) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->scale = 0.5f;
    m->alpha = 0.9f;
    m->facing.x = 0.3f;
    m->squash.x = 0.95f;
    m->lean.x = -0.1f;
    m->headDx.x = 1.5f;
    m->headDy.x = -2;
    m->blink = 0.4f;
    m->look = {0.2f, -0.3f};
    m->side = 1;
    m->armF.x = 1.1f;
    m->armB.x = -0.4f;
    m->held = 2.7f;
    m->hat = 3;
    m->scarf = 5;
    m->tail = -0.6f;
    m->squint = 0.25f;
    m->wake = 0.75f;
    m->armsFront = true;
    m->mouth = -1;
    emit();
    ASSERT_EQ(figures.size(), 1u);
    const FigureGPU& f = figures[0];
    // Size is 1.3 times the resident's scale, here 0.65, and opacity is its alpha times the
    // world's fade, here 0.72.
    EXPECT_EQ(f.f0, (float4{600, m->y, 1.3f * 0.5f, 0.9f * 0.8f}));
    EXPECT_EQ(f.f1, (float4{0.3f, 0.95f, -0.1f, 1.5f}));
    EXPECT_EQ(f.f2, (float4{-2, 1.1f, -0.4f, 0.4f})) << "facing right: the front arm is the right arm";
    EXPECT_EQ(f.f3, (float4{0.2f, -0.3f, 2.7f, 1}));
    // The lanes are hat, species code, scarf, and a flag that is 0 for a resident and 1 for a hat
    // lying loose.
    EXPECT_EQ(f.f4, (float4{3, 0, 5, 0}));
    EXPECT_EQ(f.f5, (float4{m->seed, -0.6f, 0.25f, 0.75f}));
    // The two radii are those given by place; after them come the flag for arms in front and the
    // mouth.
    EXPECT_EQ(f.f6, (float4{10, 7.5f, 1, -1}));
    EXPECT_EQ(f.f7, (float4{0, 0, 0, 0})) << "no light in the snow scene without fireworks";

    // Only the side changes. The front arm's 1.1 moves from lane y to lane z and the back arm's
    // -0.4 takes its place, because the lanes belong to the right and left arm and not to front
    // and back.
    m->side = -1;
    emit();
    EXPECT_EQ(figures[0].f2.y, -0.4f) << "facing left: the front arm is the left arm";
    EXPECT_EQ(figures[0].f2.z, 1.1f);
    EXPECT_EQ(figures[0].f3.w, -1.f);
}

TEST_F(CastFrame, AKnockedOffHatIsDrawnApartAndTheHeadGoesBare) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->hat = 2;
    m->headR = 7.2f;
    // Knocking the hat off adds an entry to the cast's hats, which then gets a figure of its own
    // behind the residents' figures.
    cast().knockHat(*m, 1);
    emit();
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].f4.x, 0.f) << "no hat on the head";
    const FigureGPU& hat = figures[1];
    const Hat& h = cast().hats.front();
    // A loose hat has no scale or alpha of its own here: its size is the plain 1.3 and its opacity
    // is the fade alone.
    EXPECT_EQ(hat.f0, (float4{h.p.x, h.p.y, 1.3f, 0.8f}));
    EXPECT_EQ(hat.f1, (float4{0, 1, h.rot, 0}));
    EXPECT_EQ(hat.f4.x, 2.f);
    EXPECT_EQ(hat.f4.z, static_cast<float>(m->scarf)) << "the owner's scarf: the wool it was worn in";
    EXPECT_EQ(hat.f4.w, 1.f) << "hat only";
    EXPECT_EQ(hat.f5, (float4{0, 0, 0, 1}));
    // The second lane is the owner's head radius, changed above from 7.5 to 7.2 so that a default
    // could not pass for it.
    EXPECT_EQ(hat.f6, (float4{10, 7.2f, 0, 0}));
    EXPECT_EQ(hat.f7, (float4{}));

    // With the hat back on, the lane comes from the hat index again, and -1 has to be raised to 0.
    // The loose hat is still in the list, so figures[0] remains the resident.
    m->hatOn = true;
    m->hat = -1;  // never below 0 on the figure
    emit();
    EXPECT_EQ(figures[0].f4.x, 0.f);
}

TEST_F(CastFrame, NearlyInvisibleResidentsLeaveNoFigureAndNoShadow) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    // The limit itself counts as invisible: 0.01 leaves nothing, while 0.02 below brings back both
    // the figure and its shadow.
    for (const float alpha : {0.01f, 0.f}) {
        m->alpha = alpha;
        emit();
        EXPECT_TRUE(figures.empty()) << alpha;
        EXPECT_EQ(count(back, SK::shadow), 0u) << alpha;
    }
    m->alpha = 0.02f;
    emit();
    EXPECT_EQ(figures.size(), 1u);
    EXPECT_EQ(count(back, SK::shadow), 1u);
}

TEST_F(CastFrame, ContactShadowsShrinkAsAHopLiftsAndVanishInTheAir) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    emit();
    ASSERT_EQ(back.size(), 1u);
    const SpriteGPU ground = back[0];
    // The shadow sits at the ground height and not at the resident's y, so it stays on the ledge
    // during a hop. Its width here is 1.25 * 10 * 1.3 = 16.25 and its opacity 0.26 * 0.8 = 0.208.
    EXPECT_EQ(ground.a, (float4{600, m->groundY + 0.2f, 1.25f * 10 * 1.3f, 0.26f * 0.8f}));
    EXPECT_EQ(ground.b, (float4{rawValue(SK::shadow), 0, 0, 0.3f}));
    EXPECT_EQ(ground.c, (float4{0.16f, 0.22f, 0.38f, 1}));
    m->lift = 13;
    emit();
    EXPECT_FLOAT_EQ(back[0].a.z, ground.a.z / 2);
    // Already halved to 8.125 at a lift of 13, the width must not shrink further at 40.
    m->lift = 40;
    emit();
    EXPECT_FLOAT_EQ(back[0].a.z, ground.a.z / 2) << "never smaller than half";
    // In these acts the shadow goes whatever the lift, yet the figure is still drawn. The loop
    // reuses one resident, so the act is the only thing that differs between rounds.
    for (Act a : {Act::carried, Act::air, Act::offstage, Act::fly, Act::perch}) {
        m->act = a;
        emit();
        EXPECT_EQ(count(back, SK::shadow), 0u) << Snowman::actName(a);
        EXPECT_EQ(figures.size(), 1u) << Snowman::actName(a);
    }
}

// Species share the lanes but give them different meanings: f2.y is an arm angle for a snowman,
// the gait for a lion, an ear for a rabbit and the wing beat for a mejiro. A new species needs its
// own row here.
TEST_F(CastFrame, EachSpeciesWritesItsOwnLanes) {
    quietDesk("autumn");
    // Needed by the squirrel rows: the witch's hat depends on both the resident's flag and this
    // one.
    world->autumn().halloween = true;
    // One row is a species, the fields to set on a fresh resident, and the lanes to look at
    // afterwards. The species code in f4.y is checked for every row in the loop.
    struct Case {
        Species species;
        std::function<void(Snowman&)> set;
        std::function<bool(const FigureGPU&)> check;
    };
    const Case cases[] = {
        {Species::yukata, [](Snowman& m) { m.fanAng = 0.7f; m.hat = 4; },
         [](const FigureGPU& f) { return f.f5.y == 0.7f && f.f4.x == 4; }},
        {Species::lion, [](Snowman& m) { m.gait = 2; m.rear.x = 0.5f; m.jaw = 0.3f; m.tailWag = 0.1f; },
         [](const FigureGPU& f) { return f.f2.y == 2 && f.f2.z == 0.5f && f.f6.w == 0.3f && f.f5.y == 0.1f && f.f4.z == 0; }},
        {Species::rabbit, [](Snowman& m) { m.earA.x = 0.4f; m.earB.x = -0.3f; m.prop = 1.2f; m.nose = 0.5f; },
         [](const FigureGPU& f) { return f.f2.y == 0.4f && f.f2.z == -0.3f && f.f3.z == 1.2f && f.f6.w == 0.5f; }},
        {Species::mejiro, [](Snowman& m) { m.flap = 3; m.act = Act::fly; m.beak = 0.2f; },
         [](const FigureGPU& f) { return f.f2.y == 3 && f.f2.z == 1 && f.f6.w == 0.2f; }},
        {Species::mejiro, [](Snowman& m) { m.act = Act::perch; },
         [](const FigureGPU& f) { return f.f2.z == 0; }},
        {Species::magpie, [](Snowman& m) { m.act = Act::perch; },
         [](const FigureGPU& f) { return f.f2.z == 1 && f.f4.y == 7; }},
        {Species::frog, [](Snowman& m) { m.lift = 3; m.tongue = 0.5f; m.tongueTgt = {m.x + 13, m.y - 26}; },
         [](const FigureGPU& f) {
             // The tongue's target is written as an offset in figure units, with up positive: 13 /
             // 1.3 = 10 across and 26 / 1.3 = 20 up. The tolerance allows for float rounding. A
             // lift of 3 sets the airborne lane, while 2 in the next row does not, and a tongue of
             // 0.005 is too short to write any offset.
             return f.f5.y == 1 && f.f2.z == 0.5f && std::fabs(f.f6.z - 10) < 1e-4f && std::fabs(f.f6.w - 20) < 1e-4f;
         }},
        {Species::frog, [](Snowman& m) { m.lift = 2; m.tongue = 0.005f; m.tongueTgt = {500, 500}; },
         [](const FigureGPU& f) { return f.f5.y == 0 && f.f6.z == 0 && f.f6.w == 0; }},
        {Species::squirrel, [](Snowman& m) { m.witch = true; m.up.x = 0.6f; m.nib = 0.9f; m.cheek = 0.2f; },
         [](const FigureGPU& f) { return f.f4.z == 1 && f.f2.z == 0.6f && f.f6.w == 0.9f && f.f5.y == 0.2f; }},
        {Species::squirrel, [](Snowman& m) { m.witch = false; },
         [](const FigureGPU& f) { return f.f4.z == 0 && f.f4.y == 6; }},
    };
    for (const Case& c : cases) {
        // Leaves one resident in the cast, so figures[0] belongs to this row.
        cast().men.clear();
        auto m = place(world->dockSurf, 600, c.species);
        c.set(*m);
        emit();
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].f4.y, speciesCode(c.species));
        EXPECT_TRUE(c.check(figures[0])) << "species " << static_cast<int>(c.species);
    }
    world->autumn().halloween = false;
    cast().men.clear();
    place(world->dockSurf, 600, Species::squirrel)->witch = true;
    emit();
    EXPECT_EQ(figures[0].f4.z, 0.f) << "the witch's hat shows at Halloween only";
}

TEST_F(CastFrame, SparklesSplatsAndSnowballsInTheirArrays) {
    quietDesk();
    cast().sparkle({300, 300}, 4, true);
    Star& s = cast().stars.front();
    // Only the first of the four stars is changed. With 0.45 left its strength is 0.5, which gives
    // 0.8 of its radius and an opacity of 0.4.
    s.life = 0.45f;
    Splat splat;
    splat.p = {400, 200};
    splat.r = 44;
    splat.age = 0.08f;
    splat.life = 0.7f;
    splat.seed = 12;
    cast().splats.push_back(splat);
    // The arcing shot keeps its default kind and goes to the front list; the one bound for the
    // glass goes to the glass list.
    Shot arc, glassShot;
    arc.p = {10, 20};
    glassShot.kind = Shot::Kind::toGlass;
    cast().shots = {arc, glassShot};
    cast().balls.push_back(std::make_shared<Ball>(float2{700, 710}, 6.f, world->dockSurf));
    emit();

    EXPECT_EQ(count(back, SK::sparkle), 4u);
    const SpriteGPU& star = back[1];  // after the ball's shadow
    EXPECT_EQ(star.b.x, rawValue(SK::sparkle));
    EXPECT_FLOAT_EQ(star.a.z, s.r * (0.6f + 0.4f * 0.5f));
    EXPECT_FLOAT_EQ(star.a.w, 0.5f * 0.8f);
    EXPECT_EQ(star.c, (float4{1, 0.85f, 0.45f, 1}));

    ASSERT_EQ(count(glass, SK::splat), 1u);
    // The shot at the glass is written before the splats, so it holds index 0 and the splat index
    // 1.
    const SpriteGPU& sp = glass[1];
    // The splat is still spreading: 44 * 0.875 = 38.5, then 6 percent more, about 40.81.
    EXPECT_FLOAT_EQ(sp.a.z, 44 * (0.5f + 0.5f * 0.75f) * (1 + 0.12f * 0.5f));
    EXPECT_FLOAT_EQ(sp.a.w, 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(sp.b.w, 0.6f * 0.08f);
    EXPECT_EQ(sp.a.y, 200.f) << "no drip before 1.4 s";

    EXPECT_EQ(count(front, SK::snowball), 2u) << "the ball and the arcing shot";
    EXPECT_EQ(front[1].b.z, 3.f);
    EXPECT_EQ(glass[0].b, (float4{rawValue(SK::snowball), 0, 5, 0.08f}));
    EXPECT_EQ(count(back, SK::shadow), 1u) << "the ball's shadow";
    // A carried ball is off the ledge, so it loses its shadow.
    cast().balls.front()->carried = true;
    emit();
    EXPECT_EQ(count(back, SK::shadow), 0u);
}

TEST_F(CastFrame, ThePointersSnowballShowsDuringThePlayGestureInSnowScenes) {
    for (const char* scene : {"snow", "countdown", "rain"}) {
        quietDesk(scene);
        world->playMode = true;
        // The pointer is set on the world directly because no step follows that would copy it from
        // the script.
        world->cursor = {500, 300};
        world->time = 1e6;  // the spin stays a small angle
        emit();
        const bool snowy = std::string(scene) != "rain";
        ASSERT_EQ(glass.size(), snowy ? 1u : 0u) << scene;
        if (!snowy) continue;
        EXPECT_EQ(glass[0].a, (float4{511, 313, 5.2f, 0.8f}));
        // The spin is half a radian per second, wrapped to one turn: 500000 radians become about
        // 2.96. The wrap has to come before the value is narrowed, since floats near 500000 are
        // 1/32 apart and could not meet this tolerance.
        EXPECT_NEAR(glass[0].b.y, std::fmod(0.5 * 1e6, 2 * 3.141592653589793), 1e-4);
        EXPECT_EQ(glass[0].b.z, 9.f);
        world->playMode = false;
        emit();
        EXPECT_TRUE(glass.empty());
    }
}

TEST_F(CastFrame, AChewingLionUnrollsItsScrollWithTheGreeting) {
    quietDesk("lunarNewYear");
    auto lion = place(world->dockSurf, 600, Species::lion);
    lion->act = Act::chew;
    struct Case {
        float t;
        float unroll;
    };
    // The four times fall before the scroll opens, halfway through opening, fully open, and after
    // it has closed again.
    for (const Case c : {Case{2.9f, 0}, Case{3.2f, 0.5f}, Case{5, 1}, Case{6.8f, 0}}) {
        lion->t = c.t;
        emit();
        if (c.unroll == 0) {
            EXPECT_EQ(count(front, SK::scroll), 0u) << c.t;
            // The greeting has to go together with the scroll, or the text would hang in the air
            // without paper.
            EXPECT_TRUE(world->frame.gLabels.empty());
            continue;
        }
        ASSERT_EQ(count(front, SK::scroll), 1u) << c.t;
        // Scroll and greeting both hang from the lion's mouth, so they follow it as the lion
        // moves.
        const float2 M = lion->lionMouth();
        EXPECT_EQ(front[0].a, (float4{M.x, M.y + 1, 16, 0.8f}));
        EXPECT_NEAR(front[0].b.z, c.unroll, 1e-5);
        EXPECT_EQ(front[0].b.w, 54.f);
        ASSERT_EQ(world->frame.gLabels.size(), 1u);
        const LabelDraw& l = world->frame.gLabels[0];
        EXPECT_NEAR(l.reveal, c.unroll, 1e-5);
        // The text reaches full strength before the paper is fully open: half unrolled gives 0.7 *
        // 0.8 = 0.56, while fully open gives 1.4, capped to 1, so 0.8.
        EXPECT_NEAR(l.tint.w, 0.8f * std::min(1.f, 1.4f * c.unroll), 1e-5);
        EXPECT_TRUE(l.spec.vertical);
        EXPECT_EQ(l.spec.size, 30);
        EXPECT_EQ(l.center, (float2{M.x, M.y + 29}));
    }

    lion->t = 4;
    // The chosen language lives outside the world, so it is saved here and put back below;
    // otherwise later tests would run in the wrong language.
    const std::optional<Lang> before = lang::chosen();
    lang::setChosen(Lang::hans);
    emit();
    EXPECT_EQ(world->frame.gLabels[0].spec.text, "恭喜发财");
    lang::setChosen(Lang::en);
    // With English chosen the greeting is not translated; it stays Chinese, in traditional
    // characters.
    emit();
    EXPECT_EQ(world->frame.gLabels[0].spec.text, "恭喜發財");
    lang::setChosen(before);

    lion->alpha = 0.01f;
    emit();
    EXPECT_EQ(count(front, SK::scroll), 0u) << "an invisible lion shows no scroll";
}

} // namespace
